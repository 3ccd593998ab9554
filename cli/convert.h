// Recoding of one input stream for sumpleks-cli: decoding of the input's
// encoding, the recoding itself, the warnings about characters the machine will
// not show as they look, and the hand-over to the output format.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "asm_dialects.h"
#include "formats.h"
#include "lines.h"
#include "messages.h"
#include "utf8.h"

namespace sumpleks::cli {

enum class Encoding {
    Utf8,
    Windows1251,
    Cp866,
    Koi8r,
    Utf16,    // UTF-16, little-endian unless a byte-order mark says otherwise
    Utf16Le,
    Utf16Be,
    Machine,  // --decode: the machine's own bytes
};

// The name --from takes for an encoding.
const char* encodingName(Encoding e);

// What each byte of an 8-bit encoding (Windows-1251, CP866, KOI8-R) stands for;
// kNoCharacter where it stands for nothing.
inline constexpr char32_t kNoCharacter = ~char32_t{0};
const std::array<char32_t, 256>& characterTable(Encoding e);

// For text that is not valid UTF-8: "; the text looks like CP866: try --from cp866",
// judged by how Russian its letters look in each 8-bit encoding; empty when none stands out.
std::string encodingHint(const std::uint8_t* p, std::size_t n);

// --source: the kind of source whose strings are recoded in place.
enum class Language { None, Asm, C };

struct Settings {
    Encoding from = Encoding::Utf8;
    Language source = Language::None;
    Assembler assembler = Assembler::Unnamed;  // --source asm: whose rules its strings follow
    bool allLiterals = false;                  // --source: recode ASCII literals too, not only those with Russian text
    FormatOptions format;
    bool strict = false;
    bool quiet = false;
};

// Where a converter's input comes from.
class Source {
public:
    virtual ~Source() = default;
    // Reads up to n bytes; 0 at the end, -1 on an error (errno set).
    virtual std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) = 0;
    // For a regular file: its size when opened, so a file that shrinks while it
    // is read is an error rather than a silently shorter output. -1 otherwise.
    virtual std::int64_t expectedSize() const { return -1; }
    virtual std::int64_t currentSize() const { return -1; }
};

// An open file descriptor (a file, standard input, a pipe).
class FdSource final : public Source {
public:
    explicit FdSource(int fd);
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override;
    std::int64_t expectedSize() const override { return size_; }
    std::int64_t currentSize() const override;

private:
    int fd_;
    std::int64_t size_ = -1;
};

inline constexpr std::uint64_t kListedPerFile = 20;

// Tells the user about the characters the machine will not show as they look
// here, each as NAME:LINE:COLUMN, at most kListedPerFile a file and then a count.
class Reporter {
public:
    Reporter(const Settings& settings, std::ostream& messages) : settings_(settings), messages_(messages) {}
    void startFile() { listed_ = unlisted_ = 0; }
    // code: the character as it came; result: what it became (a Windows-1251
    // byte, or '?' when noForm: the character has no Windows-1251 form).
    void character(const std::string& name, std::uint64_t line, std::uint64_t column, char32_t code,
                   std::uint8_t result, bool noForm);
    void endFile(const std::string& name);
    // Characters reported so far (warnings, or errors under --strict).
    std::uint64_t reported() const { return reported_; }

private:
    void describeProblem(char32_t code, std::uint8_t result, bool noForm);
    const Settings& settings_;
    std::ostream& messages_;
    std::uint64_t reported_ = 0, listed_ = 0, unlisted_ = 0;
};

class Converter {
public:
    static constexpr std::size_t kBlock = 256 * 1024;

    // block: how much is read at a time (smaller in tests, to cross block boundaries often).
    Converter(const Settings& settings, Formatter& formatter, std::ostream& messages, std::size_t block = kBlock);

    // Converts everything source gives; name is how messages call it. On an
    // error (a message has been written) returns false.
    bool convert(Source& source, const std::string& name);

    // Characters reported so far (warnings, or errors under --strict).
    std::uint64_t reported() const { return reporter_.reported(); }

private:
    bool fail(const std::string& name, const std::string& what);
    void review(const std::string& name, const std::uint8_t* chars, std::size_t n, const BlockScan& scan);
    void reviewDecoded(const std::string& name, const std::uint8_t* chars, std::size_t n);
    bool readSample(Source& source, const std::uint8_t* raw, std::size_t n, std::uint64_t start, std::uint64_t from,
                    std::string& sample);

    const Settings settings_;
    Formatter& formatter_;
    std::ostream& messages_;
    const std::size_t block_;
    // Buffers for one block at each step; left uninitialised, they are always written before being read.
    std::unique_ptr<std::uint8_t[]> in_, utf8_, text_;
    std::unique_ptr<std::uint32_t[]> marks_, breaks_;  // doubtful characters; every CR and LF
    std::vector<Utf8Exception> exceptions_;
    Reporter reporter_;

    // The current file: where its lines start.
    std::uint64_t line_ = 1, lineStart_ = 0, blockStart_ = 0;
    LineSplitter lines_;
    bool longLines_ = true;
    LinePosition decodeAt_;  // --decode: where the text has got to
    static constexpr std::size_t kLead = 4;  // room before a block for a character cut off the last one
    static constexpr std::size_t kSample = 4096;  // bytes an encoding is guessed from
    static constexpr std::size_t kTail = 3;  // bytes of a character that may begin in the last block
    std::string tail_;                        // those bytes
};

}  // namespace sumpleks::cli
