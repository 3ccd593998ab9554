// The asm, hex and c formats print what parses back (as an assembler and a C
// compiler read it) to exactly the bytes of the bin format.
// Input: an options byte, then Windows-1251 text.
#include <cctype>
#include <cstdlib>
#include <string>

#include "pieces.h"
#include "tape/audio.h"

namespace {

// Converts one text four times under the same settings, to Bin, Hex, Asm and C, and checks that
// the last three say the same bytes as the first. The three parsers below turn printed text back
// into bytes and are strict: any shape they don't expect ends in fail(), whose abort the fuzzer
// records as a crash. Bin has to run first, because its output is what the parsed results are
// compared with. Between the runs only the format field of the settings changes.
[[noreturn]] void fail() { std::abort(); }

// Gives -1 for anything that is not a hex digit, so callers use it both as a test and as the
// value.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Blanks and newlines may stand between pairs but not inside one: "41 0A\n" gives the bytes 41h
// and 0Ah, while "4 1" or an odd digit at the end fails.
std::string parseHex(const std::string& text) {
    std::string bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\n') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0) fail();
        bytes += static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1]));
        i += 2;
    }
    return bytes;
}

// Joins the bytes of all lines into one string. An empty label means that lines begin with the
// directive itself. Several reads of text[i] may land exactly at text.size(), where std::string
// yields '\0'; that matches no expected character, so a cut-off line fails instead of being read
// past its end.
std::string parseAsm(const std::string& text, const std::string& directive, char quote, const std::string& label) {
    std::string bytes;
    std::size_t i = 0;
    std::size_t lines = 0;
    while (i < text.size()) {
        if (!label.empty()) {  // label1:, label2:, ... then the line or nothing
            // The counter rises on every line, including those with nothing after the label, so a
            // skipped or repeated number fails.
            const std::string expected = label + std::to_string(++lines) + ":";
            if (text.compare(i, expected.size(), expected) != 0) fail();
            i += expected.size();
            if (text[i] == '\n') {
                ++i;
                continue;
            }
            if (text[i++] != ' ') fail();
        }
        if (text[i] == '\n') {
            ++i;
            continue;
        }
        // Case matters and exactly one space must follow; text that ends inside the directive
        // compares unequal too.
        if (text.compare(i, directive.size() + 1, directive + " ") != 0) fail();
        i += directive.size() + 1;
        // One turn for each item of the line: a comma leads to the next item, a newline ends the
        // line. A blank after the comma, or a comma with nothing after it, fails as a malformed
        // number.
        for (;;) {
            if (text[i] == quote) {  // a string: no quote or backslash inside, which assemblers read differently
                for (++i;; ++i) {
                    if (i >= text.size()) fail();
                    // The first quote met closes the string, so a doubled quote is no escape: in
                    // 'a''b' the third quote is neither comma nor newline and fails below.
                    if (text[i] == quote) {
                        ++i;
                        break;
                    }
                    const auto c = static_cast<unsigned char>(text[i]);
                    if (c < 0x20 || c > 0x7E || c == '\\') fail();
                    bytes += text[i];
                }
            } else {  // a number: 0, or hex digits ending in H and starting with a digit
                std::size_t end = i;
                while (end < text.size() && text[end] != ',' && text[end] != '\n') ++end;
                const std::string number = text.substr(i, end - i);
                if (number == "0") {
                    bytes += '\0';
                } else {
                    // The leading digit keeps a number from being read as a name: FFH is refused,
                    // 0FFH is taken.
                    if (number.size() < 2 || number.back() != 'H' ||
                        !std::isdigit(static_cast<unsigned char>(number[0])))
                        fail();
                    // The H is cut off before conversion: 0C1H becomes "0C1", which is 12 * 16 + 1
                    // = 193.
                    const unsigned long value = std::stoul(number.substr(0, number.size() - 1), nullptr, 16);
                    // Zero has a single accepted spelling, the bare 0 handled above, so 00H fails
                    // here.
                    if (value == 0 || value > 255) fail();
                    bytes += static_cast<char>(value);
                }
                i = end;
            }
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // The last line needs its newline as well; text that stops after an item fails.
            if (i >= text.size() || text[i] != '\n') fail();
            ++i;
            break;
        }
    }
    return bytes;
}

// C string literals read the way a C compiler reads them: \x takes every hex digit after it.
std::string parseC(const std::string& text) {
    // Adjacent literals are joined, as in C, with only newlines allowed between them.
    std::string bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            ++i;
            continue;
        }
        if (text[i] != '"') fail();
        // Each branch leaves i on the last character it used, and the loop's own step moves past
        // it. An escaped quote is used up by its branch, so it never ends the literal.
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            const char c = text[i];
            if (c == '?' && i + 2 < text.size() && text[i + 1] == '?') {
                // "??x" would be a trigraph for some compilers
                if (std::string("=/'()!<>-").find(text[i + 2]) != std::string::npos) fail();
            }
            if (c != '\\') {
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) fail();
                bytes += c;
                continue;
            }
            // A backslash at the very end reads '\0' here and falls through to fail().
            const char e = text[++i];
            if (e == 'x') {
                // Since \x has no length limit, \x41 followed by a plain B reads as 41Bh, or 1051,
                // and fails: the printer must keep such a digit out of the escape.
                unsigned value = 0;
                int digits = 0;
                while (i + 1 < text.size() && hexDigit(text[i + 1]) >= 0) {
                    value = value * 16 + static_cast<unsigned>(hexDigit(text[++i]));
                    ++digits;
                }
                if (digits == 0 || value > 255) fail();
                bytes += static_cast<char>(value);
            } else if (e >= '0' && e <= '7') {
                unsigned value = static_cast<unsigned>(e - '0');
                // At most two more digits, three in all: \0123 is the byte 10 (0, then 1, then 1 *
                // 8 + 2) followed by the character 3.
                for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
                    value = value * 8 + static_cast<unsigned>(text[++i] - '0');
                bytes += static_cast<char>(value);
            } else if (e == '"' || e == '\\' || e == '?') {
                // Letter escapes such as \n are not accepted; a control byte has to come as hex or
                // octal.
                bytes += e;
            } else {
                fail();
            }
        }
        if (i >= text.size()) fail();
        ++i;  // the closing quote
    }
    return bytes;
}

}  // namespace

// The options byte is shared out by bits, some used twice. With 4Dh, eol is 1, zero is set, the
// label is MSG, the quote is double and the directive is number 4, defm.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sumpleks;
    if (size < 1) return 0;
    Settings settings;
    settings.from = Encoding::Windows1251;
    settings.quiet = true;
    settings.format.eol = static_cast<Eol>(data[0] % 4);
    // Bit 7 decides which of the two zero settings bit 2 turns on, so they are never both set.
    settings.format.zero = (data[0] & 4) && !(data[0] & 0x80);
    settings.format.zeroEach = (data[0] & 4) && (data[0] & 0x80);
    if (data[0] & 0x40) settings.format.label = "MSG";
    settings.format.quote = data[0] & 8 ? '"' : '\'';
    static const char* const directives[] = {"DB", "db", "DEFB", ".db", "defm"};
    settings.format.directive = directives[(data[0] >> 4) % 5];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // A text that begins as a WAV file does is refused as a recording (with how to
    // decode it), in every format alike: nothing to compare.
    if (tape::audio::isRecording(data + 1, size - 1)) return 0;

    settings.format.format = Format::Bin;
    const support::Outcome bin = support::convert(settings, text, 0);
    if (!bin.ok) fail();
    settings.format.format = Format::Hex;
    if (parseHex(support::convert(settings, text, 0).output) != bin.output) fail();
    settings.format.format = Format::Asm;
    // The parser gets the very directive, quote and label the printer was given, so a mix-up
    // between them shows as a failure.
    if (parseAsm(support::convert(settings, text, 0).output, settings.format.directive, settings.format.quote,
                 settings.format.label) != bin.output)
        fail();
    settings.format.format = Format::C;
    if (parseC(support::convert(settings, text, 0).output) != bin.output) fail();
    return 0;
}
