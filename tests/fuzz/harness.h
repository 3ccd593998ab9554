// Shared by the command-line fuzzers: the converter run in memory.
#pragma once

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "convert.h"
#include "formats.h"

namespace fuzz {

// Runs the command line's converter with no files: PieceSource feeds it a string, StringSink
// gathers what the formatter writes, and convert() ties them together and returns an Outcome. Two
// Outcomes are compared with same(), which lets a caller check that the way input is cut into
// pieces changes nothing.
class StringSink final : public sumpleks::cli::Sink {
public:
    void write(std::span<const Piece> pieces) override {
        for (const Piece& p : pieces) text.append(p.data, p.size);
    }
    std::string text;
};

// Gives the text in pieces of sizes drawn from pattern (0: as much as asked for).
class PieceSource final : public sumpleks::cli::Source {
public:
    // The text is held by reference and must outlive the source. The pattern also seeds the
    // generator, so the same pattern repeats the same cuts.
    PieceSource(const std::string& text, unsigned pattern) : text_(text), rng_(pattern), pieces_(pattern != 0) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override {
        std::size_t k = std::min(n, text_.size() - at_);
        // A piece is cut to at most 7 or at most 70000 bytes, but never to 0 while text is left: 0
        // is returned only when the text is used up or nothing was asked for.
        if (pieces_ && k > 0) k = std::min<std::size_t>(k, 1 + rng_() % (rng_() % 2 ? 7 : 70000));
        text_.copy(reinterpret_cast<char*>(buffer), k, at_);
        at_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    const std::string& text_;
    std::size_t at_ = 0;
    std::mt19937 rng_;
    bool pieces_;
};

// messages holds all the text the converter wrote to its stream, and reported its own count at the
// end.
struct Outcome {
    bool ok;
    std::string output, messages;
    std::uint64_t reported;

    // The same result; or, for a failed run (whose output is thrown away), the same error.
    bool same(const Outcome& other) const {
        if (ok != other.ok) return false;
        if (ok) return output == other.output && messages == other.messages && reported == other.reported;
        return lastLine(messages) == lastLine(other.messages);
    }
    static std::string lastLine(const std::string& text) {
        // Trailing newlines are passed over first: for "a\nb\n\n" end is 2, the newline before it
        // is at 1, and the result is "b". Empty text, or newlines alone, gives an empty string.
        const auto end = text.find_last_not_of('\n');
        if (end == std::string::npos) return {};
        const auto start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    }
};

inline Outcome convert(const sumpleks::cli::Settings& settings, const std::string& text, unsigned pattern) {
    StringSink sink;
    std::ostringstream messages;
    const auto formatter = sumpleks::cli::Formatter::make(settings.format, sink);
    sumpleks::cli::Converter converter(settings, *formatter, messages, 4096);
    PieceSource source(text, pattern);
    const bool ok = converter.convert(source, "input");
    // finish() is called only after a successful run, and before sink.text is copied, so that
    // anything it writes is part of the output.
    if (ok) formatter->finish();
    return {ok, sink.text, messages.str(), converter.reported()};
}

}  // namespace fuzz
