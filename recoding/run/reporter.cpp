#include "run/reporter.h"

#include <cstdio>

#include "run/messages.h"
#include "names.h"
#include "screen/screen.h"
#include "utf8.h"

namespace sumpleks {
namespace {

std::string codePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// 'X' (U+XXXX), or only the code point when the character has no visible shape.
std::string describe(char32_t c) {
    const bool invisible = c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0xD800 && c <= 0xDFFF) ||
                           c == 0xFEFF || (c >= 0x2028 && c <= 0x202E);
    if (invisible) return codePoint(c);
    std::string s = "'";
    appendUtf8(s, c);
    return s + "' (" + codePoint(c) + ")";
}

}  // namespace

bool Reporter::list() {
    ++reported_;
    if (settings_.quiet) return false;
    if (listed_ >= kListedPerFile) {
        ++unlisted_;
        return false;
    }
    ++listed_;
    return true;
}

void Reporter::character(const std::string& name, std::uint64_t line, std::uint64_t column, char32_t code,
                         std::uint8_t result, bool noForm) {
    if (!list()) return;
    message(messages_, settings_.strict ? Severity::Error : Severity::Warning, {name, line, column});
    describeProblem(code, result, noForm);
}

void Reporter::lowercaseLatin(const std::string& name, std::uint64_t line, std::uint64_t column, std::uint8_t letter) {
    ++lowercase_;
    if (!list()) return;
    std::string shown;
    appendUtf8(shown, screenCharacter(letter, settings_.format.machine));
    message(messages_, settings_.strict ? Severity::Error : Severity::Warning, {name, line, column})
        << "lowercase Latin letters in this string become capitals ('" << static_cast<char>(letter) << "' becomes '"
        << static_cast<char>(letter - 0x20) << "'), while the machine shows their codes as Cyrillic letters ('"
        << static_cast<char>(letter) << "' as '" << shown << "'): was it typed in the machine's codes?\n";
}

std::string Reporter::strictSummary() const {
    const std::uint64_t characters = reported_ - lowercase_;
    std::string what;
    if (characters > 0) what = std::to_string(characters) + " character(s) the machine would not show as they are";
    if (lowercase_ > 0)
        what += (what.empty() ? "" : " and ") + std::to_string(lowercase_) +
                " string(s) whose lowercase Latin letters would become capitals";
    return what + "; nothing written (--strict)";
}

void Reporter::endFile(const std::string& name) {
    if (unlisted_ > 0)
        note(messages_, {name}) << unlisted_ << " more "
                  << (settings_.strict ? "errors" : "warnings") << " like these\n";
}

void Reporter::describeProblem(char32_t code, std::uint8_t result, bool noForm) {
    const Machine machine = settings_.format.machine;
    if (noForm) {
        // Under --strict nothing is written: say what would have been.
        const bool kept = settings_.format.format == Format::Text && settings_.source == Language::None;
        messages_ << describe(code) << " is not in Windows-1251; " << (settings_.strict ? "would be " : "")
                  << (kept ? "kept as it is" : "written as '?'") << '\n';
    } else if (result < 0x80 && monitorCommand(result, machine)) {
        messages_ << "control character " << codePoint(code) << " is a command to the machine's monitor, not shown\n";
    } else if (result < 0x80 && screenCharacter(result, machine) != code) {  // shown, but as something else
        std::string shows;
        appendUtf8(shows, screenCharacter(result, machine));
        // (Streamed, not joined into a std::string: the compiler would copy the literal in
        // 16-byte pieces, and lintian reads the first as the misspelling "characte".)
        if (code < 0x20 || code == 0x7F) messages_ << "control character " << codePoint(code);
        else messages_ << describe(code);
        messages_ << " shows as '" << shows << "' on the machine\n";
    } else {
        messages_ << describe(code) << " has no 7-bit code on the machine; it stays " << hexByte(result) << 'h';
        switch (machineInfo(machine).highBit) {
            case HighBit::Cleared: break;
            case HighBit::Attribute: messages_ << ", which the " << machineInfo(machine).russian << " takes as a video attribute"; break;
            case HighBit::Inverted: messages_ << ", which the " << machineInfo(machine).russian << " shows inverted"; break;
            case HighBit::Garbage: messages_ << ", for which the " << machineInfo(machine).russian << " draws garbage"; break;
        }
        messages_ << '\n';
    }
}

}  // namespace sumpleks
