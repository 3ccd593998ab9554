// The catalogue of messages: every id in both languages with the same values,
// every id the program names is in it, and the words as each front end puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "job/options.h"
#include "tape/audio.h"
#include "messages/messages.h"

using namespace sumpleks;

namespace {

// The names of the values a text uses: {size} {org} ...
std::set<std::string> valuesOf(std::string_view text) {
    static const std::regex value(R"(\{([a-z]+)\})");
    std::set<std::string> names;
    const std::string s(text);
    for (auto m = std::sregex_iterator(s.begin(), s.end(), value); m != std::sregex_iterator(); ++m)
        names.insert((*m)[1]);
    return names;
}

}  // namespace

TEST(Catalogue, EveryMessageHasBothLanguagesWithTheSameValues) {
    ASSERT_GT(catalogue().size(), 100u);
    for (const CatalogueEntry& e : catalogue()) {
        SCOPED_TRACE(std::string(e.id));
        EXPECT_FALSE(e.english.empty());
        const bool plural = !e.englishPlural.empty();
        const std::set<std::string> values = valuesOf(e.english);
        if (plural) {
            EXPECT_TRUE(values.count("n")) << "a plural chosen by a value it does not show";
            EXPECT_EQ(valuesOf(e.englishPlural), values);
        }
        for (int form = 0; form < (plural ? 3 : 1); ++form) {
            EXPECT_FALSE(e.russian[form].empty()) << form;
            EXPECT_EQ(valuesOf(e.russian[form]), values) << form << ": " << e.russian[form];
        }
    }
}

// Each message id the program's code names (a string of the form "area.what")
// is one the catalogue holds: a message is never shown as its id.
TEST(Catalogue, EveryIdTheProgramNamesIsInIt) {
    static const std::regex id(R"re("([a-z0-9]+(?:\.[a-z0-9-]+)+)")re");
    std::set<std::string> used;
    for (const char* folder : {"recoding", "cli", "ui", "web"})
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::string(SUMPLEKS_SOURCE) + "/" + folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (auto m = std::sregex_iterator(s.begin(), s.end(), id); m != std::sregex_iterator(); ++m) {
                const std::string name = (*m)[1];
                if (name.ends_with(".h") || name.ends_with(".cpp") || name.ends_with(".ico"))
                    continue;  // (includes, files)
                used.insert(name);
            }
        }
    EXPECT_GT(used.size(), 100u);
    for (const std::string& name : used) EXPECT_NE(catalogueEntry(name), nullptr) << name;
}

TEST(Catalogue, ValuesArePutInWordsAsEachLanguageSaysThem) {
    const Message holds("tape.holds", {{"n", std::uint64_t(2)}, {"list", LinesArg{}}});
    EXPECT_EQ(format(holds, Lang::English), "the recording holds 2 blocks:");
    EXPECT_EQ(format(holds, Lang::Russian), "в записи 2 блока:");
    // Russian's three forms: 1, 2-4, 5-20 (and 11-14), then again by the last digit.
    for (const auto& [n, word] : {std::pair{1, "блок:"},
                                  {3, "блока:"},
                                  {5, "блоков:"},
                                  {11, "блоков:"},
                                  {12, "блоков:"},
                                  {21, "блок:"},
                                  {24, "блока:"},
                                  {111, "блоков:"}}) {
        const std::string text =
            format(Message("tape.holds", {{"n", std::uint64_t(n)}, {"list", LinesArg{}}}), Lang::Russian);
        EXPECT_TRUE(text.ends_with(word)) << n << ": " << text;
    }
    // A count of bytes agrees with its number, wherever it stands in a message.
    for (const auto& [n, text] : {std::pair{1, "в тексте 1 байт;"},
                                  {4, "в тексте 4 байта;"},
                                  {11, "в тексте 11 байт;"},
                                  {40002, "в тексте 40002 байта;"},
                                  {40005, "в тексте 40005 байт;"}}) {
        const Message tooLong(
            "tape.too-long",
            {{"size", bytesMessage(std::uint64_t(n))}, {"org", std::string("3000h")}, {"room", std::uint64_t(53248)}});
        EXPECT_TRUE(format(tooLong, Lang::Russian).starts_with(text)) << format(tooLong, Lang::Russian);
    }
    EXPECT_EQ(format(Message("input.shrank-to",
                             {{"read", std::uint64_t(4)}, {"expected", std::uint64_t(14)}, {"left", std::uint64_t(4)}}),
                     Lang::Russian),
              "файл уменьшился, пока его читали (прочитано байт: 4 из 14, осталось 4)");
    // Lists, seconds, characters and options: the command line's flags, the page's controls.
    const Message org("option.org", {{"option", OptionArg{"org", {}}}, {"value", std::string("xyz")}});
    EXPECT_EQ(format(org, Lang::English), "--org takes a hex address from 0 to FFFFh, as 3000h or 0x3000, not 'xyz'");
    EXPECT_EQ(format(org, Lang::Russian, controlName),
              "поле «Адрес загрузки (hex)»: нужен шестнадцатеричный адрес от 0 до FFFFh, например 3000h или 0x3000, а "
              "не «xyz»");
    const Message block(
        "tape.block-at",
        {{"number", std::uint64_t(2)}, {"seconds", 14.06}, {"what", Message("tape.checksum-good").nested()}});
    EXPECT_EQ(format(block, Lang::English), "block 2 at 14.1 s: checksum good");
    EXPECT_EQ(format(block, Lang::Russian), "блок 2 на 14,1 с: контрольная сумма верна");
    EXPECT_EQ(
        format(Message("char.shows-as", {{"char", CharacterArg{U'$'}}, {"shows", std::string("¤")}}), Lang::Russian),
        "'$' (U+0024) машина покажет как '¤'");
    EXPECT_EQ(
        format(Message("option.unknown-format", {{"value", std::string("x")}, {"names", ListArg{{"a", "b", "c"}}}}),
               Lang::Russian),
        "неизвестный формат «x» (есть a, b или c)");
    // A brace that is not a value's stays as it is.
    EXPECT_NE(format(Message("cli.about-warnings"), Lang::English).find("\"`{|}~\""), std::string::npos);
}

// sumpleks-cli's language comes from the locale as GNU programs take it.
TEST(Catalogue, TheLanguageIsTheLocales) {
    struct Case {
        const char *language, *all, *messages, *lang;
        Lang expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "ru_RU.UTF-8", Lang::Russian},
        {nullptr, nullptr, nullptr, "C", Lang::English},
        {nullptr, nullptr, nullptr, nullptr, Lang::English},
        {nullptr, "C.UTF-8", nullptr, "ru_RU.UTF-8", Lang::English},      // LC_ALL wins
        {nullptr, nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", Lang::English},  // then LC_MESSAGES
        {"ru", nullptr, nullptr, "de_DE.UTF-8", Lang::Russian},           // LANGUAGE, under a locale that is not C
        {"de:ru:en", nullptr, nullptr, "de_DE.UTF-8", Lang::Russian},     // its first language spoken here
        {"ru", nullptr, nullptr, "C", Lang::English},                     // C speaks English whatever LANGUAGE says
        {"ru", nullptr, nullptr, "C.UTF-8", Lang::Russian},               // but C.UTF-8 takes LANGUAGE, as bash does
        {nullptr, nullptr, nullptr, "ru_UA.KOI8-U", Lang::Russian},
        {nullptr, nullptr, nullptr, "rue_SK.UTF-8", Lang::English},  // (Rusyn is not Russian)
    };
    for (const Case& c : cases) {
        const auto set = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("LANGUAGE", c.language);
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(systemLanguage(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-")
            << " " << (c.lang ? c.lang : "-");
    }
}

// The manual pages, English and Russian, describe every option of the table
// (and the command line's --help and --version), and no other; and the rates
// of a recording they name are the writer's.
TEST(Options, TheManualPagesDescribeEveryOptionOfTheTable) {
    std::set<std::string> table{"help", "version"};
    for (const OptionRow& row : optionTable()) table.insert(std::string(row.name));
    std::string rates;
    for (std::size_t i = 0; i < tape::audio::kRates.size(); ++i)
        rates += (i == 0                                ? ""
                  : i + 1 == tape::audio::kRates.size() ? " or "
                                                        : ", ") +
                 std::to_string(tape::audio::kRates[i]) + (i == 0 ? " (the default)" : "");
    for (const char* page : {"cli/sumpleks-cli.1", "cli/sumpleks-cli.ru.1"}) {
        SCOPED_TRACE(page);
        std::ifstream in(std::string(SUMPLEKS_SOURCE) + "/" + page);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        // Each option's entry: .TP, then .B or .BR with its name (after its one-letter one).
        static const std::regex entry(R"(\.TP\n\.BR? (?:\\-[a-zA-Z] ", " )?\\-\\-([a-z\\-]+))");
        std::set<std::string> described;
        for (auto m = std::sregex_iterator(s.begin(), s.end(), entry); m != std::sregex_iterator(); ++m) {
            std::string name = (*m)[1];
            name.erase(std::remove(name.begin(), name.end(), '\\'), name.end());
            described.insert(name);
        }
        EXPECT_EQ(described, table);
        if (std::string(page).find(".ru.") == std::string::npos) {
            EXPECT_NE(s.find(rates), std::string::npos) << rates;
        }
    }
}
