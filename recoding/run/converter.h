// The conversion of one input after another into the output format: the text
// read (input.h), recoded for the machine with the warnings about it, and handed
// to the format; or, with --decode, the machine's bytes read back as text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/formats.h"
#include "run/input.h"
#include "formats/lines.h"
#include "run/reporter.h"
#include "run/settings.h"
#include "tape/tape.h"

namespace sumpleks {

class Converter {
public:
    static constexpr std::size_t kBlock = 256 * 1024;

    // block: how much is read at a time (smaller in tests, to cross block boundaries often).
    Converter(const Settings& settings, Formatter& formatter, Diagnostics& messages, std::size_t block = kBlock);
    ~Converter();

    // Converts everything input gives; name is how messages call it. tape,
    // when given, is the machine whose tape (a tape file or a recording) the
    // input is: its blocks are checked, and then with --decode their texts
    // decoded, or else (--format tape) the block copied. On an error (a message
    // has been written) returns false.
    bool convert(InputStream& input, const std::string& name, const MachineInfo* tape = nullptr);

    // Characters reported so far (warnings, or errors under --strict).
    std::uint64_t reported() const { return reporter_.reported(); }
    const Reporter& reporter() const { return reporter_; }

    // What is done with the blocks of one file: recoding, or --decode.
    class Blocks {
    public:
        virtual ~Blocks() = default;
        virtual void startFile() = 0;
        // lane: the lane whose prepare() ran on this very block as the stream
        // handed it over, or -1.
        virtual void block(const std::string& name, std::uint8_t* chars, std::size_t n,
                           std::vector<Utf8Exception>& exceptions, int lane) = 0;
        virtual void endFile(const std::string& name) = 0;
        // Whether the work on a block that needs nothing from the blocks before
        // it can be done ahead, by prepare(), on the block as read (when that is
        // its text), on another thread than block()'s and while it runs: lane
        // 0 or 1, one block at a time in each; block() then finds it done.
        virtual bool canPrepare() const { return false; }
        virtual void prepare(int lane, std::uint8_t* chars, std::size_t n) { (void)lane, (void)chars, (void)n; }
        // Typographic characters replaced so far (--plain-punctuation).
        virtual std::uint64_t replaced() const { return 0; }
    };

    std::uint64_t replacedPunctuation() const { return blocks_->replaced(); }

private:
    // A block of a tape: its file (as read, or as a recording gave it), what the
    // machine's monitor makes of it, and for a recording where it is and what cut it short.
    struct TapeBlock {
        std::vector<std::uint8_t> file;
        tape::Block block;
        double seconds = -1;  // where its leader starts in a recording; -1 in a tape file
        Message lost;
        bool recorded() const { return seconds >= 0; }
    };
    // Each block of a tape, as soon as it is read.
    using EachBlock = std::function<void(TapeBlock&&)>;
    bool convertTape(InputStream& input, const std::string& name, const MachineInfo& machine);
    bool readTape(InputStream& input, const std::string& name, const MachineInfo& machine, const EachBlock& each);
    bool readRecording(InputStream& input, const std::string& name, const MachineInfo& machine,
                       const std::vector<std::uint8_t>& head, const EachBlock& each);
    Message tapeProblem(const TapeBlock& t, const MachineInfo& machine) const;
    void decodeBlock(const std::string& name, const MachineInfo& machine, const TapeBlock& t);

    const Settings settings_;
    Formatter& formatter_;
    Diagnostics& messages_;
    InputDecoder input_;
    Reporter reporter_;
    std::unique_ptr<Blocks> blocks_;
};

}  // namespace sumpleks
