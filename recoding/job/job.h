// One run of the program, the same for every front end: the settled options
// and the inputs in, the output's bytes to a sink and the diagnostics out.
// sumpleks-cli, the page, both windows' save, the tests and the fuzz targets
// all run it so.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "formats/formats.h"
#include "machines.h"
#include "messages/messages.h"
#include "run/input.h"
#include "run/settings.h"
#include "source/source.h"

namespace sumpleks::job {

struct Input {
    InputStream& stream;
    std::string name;                   // how messages call it
    const MachineInfo* tape = nullptr;  // the machine whose tape (file or recording) it is, if it is one
};

struct Outcome {
    bool ok = false;             // false: an error was reported, and the output is to be thrown away
    std::uint64_t reported = 0;  // warnings (or --strict's errors) about characters and strings
};

struct Extras {
    std::ostream* changes = nullptr;                    // --source --dry-run: where each change is listed
    std::size_t block = 0;                              // how much is read at a time (0: the usual; smaller in tests)
    std::string outputName;                             // how a note about the output names it (empty: the run)
    std::vector<SourceRecoder::Span>* spans = nullptr;  // --source: where its literals were (for tests)
};

// Converts the inputs one after another into sink. The note about the output
// (as the screen's memory a block covers) and --strict's refusal are reported
// here too, so every front end tells the same.
Outcome run(const Settings& settings, std::span<Input> inputs, Sink& sink, Diagnostics& diagnostics,
            const Extras& extras = {});

// The same on one text in memory (the page, a window, the tests).
Outcome run(const Settings& settings, std::string_view text, const std::string& name, Sink& sink,
            Diagnostics& diagnostics, const Extras& extras = {});

// A text file opened to be shown and edited (the page's "open"): read in
// settings.from, as a run reads it (a byte-order mark wins, UTF-8 is checked
// and a bad byte gets the encoding hint), into utf8. False after an error.
bool readText(const Settings& settings, std::string_view bytes, const std::string& name, std::string& utf8,
              Diagnostics& diagnostics);

// The encoding a text file to be opened is in, and why it is taken: its
// byte-order mark; UTF-16 by its bytes; valid UTF-8; else the 8-bit encoding its
// text looks like (Windows-1251 when none stands out). why is a note for the user.
struct Detected {
    Encoding encoding;
    Message why;
};
Detected detectEncoding(std::string_view bytes);

// A text file opened to be shown and edited (the page's "open"), read by
// readText in the encoding chosen (its --from name; empty: none) or, with none,
// the one detectEncoding finds. A byte-order mark wins over any choice, and a
// valid UTF-8 text with letters outside ASCII is never read as an 8-bit
// encoding, where they would be garbage (a warning says the choice was not
// followed). Which encoding was taken and why is a note. False after an error.
bool openText(std::string_view bytes, const std::string& name, std::string_view chosen, std::string& utf8,
              Encoding& taken, Diagnostics& diagnostics);

// A sink that keeps what it is given.
class StringSink final : public Sink {
public:
    void write(std::span<const Piece> pieces) override {
        for (const Piece& p : pieces) data.append(p.data, p.size);
    }
    std::string data;
};

// Gives a text in memory as an input.
class TextInput final : public InputStream {
public:
    explicit TextInput(std::string_view text) : text_(text) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override;
    std::int64_t expectedSize() const override { return static_cast<std::int64_t>(text_.size()); }
    std::int64_t currentSize() const override { return static_cast<std::int64_t>(text_.size()); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace sumpleks::job
