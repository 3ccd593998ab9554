// Russian prose-like text for the window benchmarks: words of the usual
// lengths, punctuation, paragraphs of a few hundred characters, each ended by
// newline. The same text for a given size every time.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

inline std::u16string russianText(std::size_t size, std::u16string_view newline = u"\n") {
    static const char16_t* const words[] = {
        u"и",
        u"в",
        u"не",
        u"на",
        u"что",
        u"он",
        u"с",
        u"как",
        u"это",
        u"по",
        u"но",
        u"его",
        u"к",
        u"из",
        u"Радио",
        u"компьютер",
        u"программа",
        u"текст",
        u"перекодировать",
        u"строка",
        u"буква",
        u"экран",
        u"память",
        u"ассемблер",
        u"монитор",
        u"клавиатура",
        u"подпрограмма",
        u"вывод",
        u"символ",
        u"ещё",
        u"объявление",
        u"съёмка",
        u"Щука",
        u"чаща",
        u"юг",
        u"ящик",
        u"эхо",
        u"жёлтый",
        u"цифра",
        u"ФЛАГ",
    };
    std::mt19937 rng(86);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> para(40, 120), punct(0, 9);
    std::u16string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        for (int w = para(rng); w > 0 && text.size() < size; --w) {
            text += words[pick(rng)];
            const int p = punct(rng);
            text += p == 0 ? u", " : p == 1 ? u". " : u" ";
        }
        text += newline;
    }
    text.resize(size);
    return text;
}
