// Hostile and huge texts for the window, shared by its stress tests and benchmark.
#pragma once

#include <QString>
#include <QStringList>
#include <random>
#include <utility>
#include <vector>

namespace stress {

// Every kind of character a paste can bring: Russian, Latin, digits, tabs,
// control characters (NUL, escape, DEL, C1), CJK, an emoji, right-to-left text,
// combining accents, a lone surrogate, no-break and zero-width spaces.
inline QString mixedPiece(std::mt19937& rng) {
    static const QStringList pieces = {
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю."),
        QStringLiteral("Hello, World! 0123456789 {|}~`"),
        QStringLiteral("\tтаб\tуляция\t\t"),
        QString(QChar(0)) + QStringLiteral("\x01\x1b\x7f") + QChar(0x85) + QChar(0x9F),
        QStringLiteral("日本語のテキスト 😀"),
        QStringLiteral("שלום עולם مرحبا بالعالم"),
        QStringLiteral("е\u0301ё\u0308 a\u0300\u0301\u0302"),
        QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00),
        QStringLiteral("no\u00A0break\u200Bzero\uFEFFwidth"),
        QStringLiteral("Сверхдлинноесловобезпробеловнеумещающеесявстроку"),
    };
    return pieces[static_cast<qsizetype>(rng() % static_cast<unsigned>(pieces.size()))];
}

// About size characters of mixed text in lines of up to a few hundred characters.
inline QString mixed(qsizetype size) {
    std::mt19937 rng(2026);
    QString text;
    text.reserve(size + 256);
    while (text.size() < size) {
        text += mixedPiece(rng);
        text += rng() % 6 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

inline QString oneLongLine(qsizetype size) {
    const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяABCxyz0123456789");
    QString text(size, QChar());
    for (qsizetype i = 0; i < size; ++i) text[i] = alphabet[i % alphabet.size()];
    return text;
}

// Runs of run characters without a space, four to a paragraph, to about size characters.
inline QString longRuns(qsizetype size, qsizetype run) {
    const QString piece = oneLongLine(run);
    QString text;
    text.reserve(size + run + 1);
    for (int i = 1; text.size() < size; ++i) {
        text += piece;
        text += i % 4 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

inline QString controlCharacters() {
    QString text;
    for (int rep = 0; rep < 200; ++rep) {
        for (char16_t c = 0; c < 0x20; ++c)
            if (c != u'\n' && c != u'\r') text += QChar(c);
        for (char16_t c = 0x7F; c < 0xA0; ++c) text += QChar(c);
        text += QLatin1Char('\n');
    }
    return text;
}

// The cases, by name.
inline std::vector<std::pair<const char*, QString>> cases() {
    return {
        {"10 MiB of mixed text", mixed(10 << 20)},
        {"one 1 MiB line without spaces", oneLongLine(1 << 20)},
        {"100,000 empty lines", QString(100000, QLatin1Char('\n'))},
        {"tabs", QString(QStringLiteral("\t\tа\t\t\tб\t\n")).repeated(20000)},
        {"control characters", controlCharacters()},
        {"right-to-left and combining",
         QStringLiteral("שלום עולם مرحبا е\u0301ё\u0308 a\u0300\u0301 ").repeated(20000)},
        {"10 MiB of 8,000-character runs", longRuns(10 << 20, 8000)},
    };
}

}  // namespace stress
