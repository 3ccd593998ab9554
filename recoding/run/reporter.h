// The warnings about characters the machine will not show as they look here,
// each as FILE:LINE:COLUMN, at most kListedPerFile a file and then a count.
#pragma once

#include <cstdint>
#include <string>

#include "messages/messages.h"
#include "run/settings.h"

namespace sumpleks {

inline constexpr std::uint64_t kListedPerFile = 20;

class Reporter {
public:
    Reporter(const Settings& settings, Diagnostics& messages) : settings_(settings), messages_(messages) {}
    void startFile() { listed_ = unlisted_ = 0; }
    // code: the character as it came; result: what it became (a Windows-1251
    // byte, or '?' when noForm: the character has no Windows-1251 form).
    void character(const std::string& name, std::uint64_t line, std::uint64_t column, char32_t code,
                   std::uint8_t result, bool noForm);
    // --source: a recoded string whose lowercase Latin letters (the first of them,
    // letter, at line and column) become capitals.
    void lowercaseLatin(const std::string& name, std::uint64_t line, std::uint64_t column, std::uint8_t letter);
    void endFile(const std::string& name);
    // Problems reported so far (warnings, or errors under --strict): characters, and strings with lowercase Latin
    // letters.
    std::uint64_t reported() const { return reported_; }
    std::uint64_t lowercaseStrings() const { return lowercase_; }
    // What --strict says when it stops a run for them.
    Message strictSummary() const;

private:
    Message describeProblem(char32_t code, std::uint8_t result, bool noForm) const;
    // Counts a problem; whether to list it (not --quiet, and within the file's list).
    bool list();
    const Settings& settings_;
    Diagnostics& messages_;
    std::uint64_t reported_ = 0, lowercase_ = 0, listed_ = 0, unlisted_ = 0;
};

}  // namespace sumpleks
