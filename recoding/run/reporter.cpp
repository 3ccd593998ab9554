#include "run/reporter.h"

#include "names.h"
#include "screen/screen.h"
#include "utf8.h"

namespace sumpleks {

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
    messages_.report({settings_.strict ? Severity::Error : Severity::Warning,
                      describeProblem(code, result, noForm),
                      {name, line, column}});
}

void Reporter::lowercaseLatin(const std::string& name, std::uint64_t line, std::uint64_t column, std::uint8_t letter) {
    ++lowercase_;
    if (!list()) return;
    std::string shown;
    appendUtf8(shown, screenCharacter(letter, settings_.format.machine));
    messages_.report({settings_.strict ? Severity::Error : Severity::Warning,
                      Message("source.lowercase-latin", {{"letter", std::string(1, static_cast<char>(letter))},
                                                         {"capital", std::string(1, static_cast<char>(letter - 0x20))},
                                                         {"shown", shown}}),
                      {name, line, column}});
}

Message Reporter::strictSummary() const {
    const std::uint64_t characters = reported_ - lowercase_;
    if (characters > 0 && lowercase_ > 0)
        return Message("strict.both", {{"strict", OptionArg{"strict", {}}},
                                       {"characters", Message("strict.characters", {{"n", characters}}).nested()},
                                       {"strings", Message("strict.strings", {{"n", lowercase_}}).nested()}});
    if (characters > 0)
        return Message("strict.only", {{"strict", OptionArg{"strict", {}}},
                                       {"what", Message("strict.characters", {{"n", characters}}).nested()}});
    return Message("strict.only", {{"strict", OptionArg{"strict", {}}},
                                   {"what", Message("strict.strings", {{"n", lowercase_}}).nested()}});
}

void Reporter::endFile(const std::string& name) {
    if (unlisted_ > 0)
        messages_.note(Message(settings_.strict ? "report.more-errors" : "report.more-warnings", {{"n", unlisted_}}),
                       {name});
}

Message Reporter::describeProblem(char32_t code, std::uint8_t result, bool noForm) const {
    const Machine machine = settings_.format.machine;
    const CharacterArg character{code};
    if (noForm) {
        // Under --strict nothing is written: say what would have been.
        const bool kept = settings_.format.format == Format::Text && settings_.source == Language::None;
        return Message(settings_.strict ? (kept ? "char.not-cp1251.would-keep" : "char.not-cp1251.would-question")
                                        : (kept ? "char.not-cp1251.kept" : "char.not-cp1251.question"),
                       {{"char", character}});
    }
    if (result < 0x80 && monitorCommand(result, machine)) return Message("char.monitor-command", {{"char", character}});
    if (result < 0x80 && screenCharacter(result, machine) != code) {  // shown, but as something else
        std::string shows;
        appendUtf8(shows, screenCharacter(result, machine));
        return Message(code < 0x20 || code == 0x7F ? "char.control-shows-as" : "char.shows-as",
                       {{"char", character}, {"shows", shows}});
    }
    const MachineInfo& m = machineInfo(machine);
    std::string_view id = "char.no-7bit";
    switch (m.highBit) {
        case HighBit::Cleared: break;
        case HighBit::Attribute: id = "char.no-7bit.attribute"; break;
        case HighBit::Inverted: id = "char.no-7bit.inverted"; break;
        case HighBit::Garbage: id = "char.no-7bit.garbage"; break;
    }
    return Message(id, {{"char", character}, {"byte", hexByte(result)}, {"machine", std::string(m.russian)}});
}

}  // namespace sumpleks
