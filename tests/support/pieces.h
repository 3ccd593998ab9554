// The library's one run on a text in memory, for tests, fuzzers and
// benchmarks: the text given in pieces of any size, and the messages put in
// words as sumpleks-cli writes them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "job/job.h"

namespace support {

// Gives the text in pieces of sizes drawn from pattern (0: as much as asked for).
// As a regular file, it may claim a size other than the text's (a file that
// shrank while it was read).
class PieceSource final : public sumpleks::InputStream {
public:
    explicit PieceSource(const std::string& text, unsigned pattern = 0, std::int64_t claimedSize = -1)
        : text_(text), rng_(pattern), pieces_(pattern != 0), claimed_(claimedSize) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override {
        std::size_t k = std::min(n, text_.size() - at_);
        if (pieces_ && k > 0) k = std::min<std::size_t>(k, 1 + rng_() % (rng_() % 2 ? 7 : 70000));
        text_.copy(reinterpret_cast<char*>(buffer), k, at_);
        at_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }
    std::int64_t expectedSize() const override { return claimed_; }
    std::int64_t currentSize() const override { return claimed_ < 0 ? -1 : static_cast<std::int64_t>(text_.size()); }

private:
    const std::string& text_;
    std::size_t at_ = 0;
    std::mt19937 rng_;
    bool pieces_;
    std::int64_t claimed_;
};

// The messages as sumpleks-cli writes them, in English, one a line.
class MessageText final : public sumpleks::Diagnostics {
public:
    void report(const sumpleks::Diagnostic& d) override {
        text += sumpleks::commandLineText(d, sumpleks::Lang::English) + '\n';
    }
    std::string text;
};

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
        const auto end = text.find_last_not_of('\n');
        if (end == std::string::npos) return {};
        const auto start = text.rfind('\n', end);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return text.substr(from, end + 1 - from);
    }
};

// Runs the text as one file named "input", read in pieces (pattern) of at most
// block bytes at a time: recoded and formatted, or with settings.source its
// literals recoded in place.
inline Outcome convert(const sumpleks::Settings& settings, const std::string& text, unsigned pattern = 0,
                       std::size_t block = 4096, std::vector<sumpleks::SourceRecoder::Span>* spans = nullptr) {
    sumpleks::job::StringSink sink;
    MessageText messages;
    PieceSource source(text, pattern);
    sumpleks::job::Input input{source, "input"};
    sumpleks::job::Extras extras;
    extras.block = block;
    extras.spans = spans;
    const sumpleks::job::Outcome outcome = sumpleks::job::run(settings, {&input, 1}, sink, messages, extras);
    return {outcome.ok, sink.data, messages.text, outcome.reported};
}

}  // namespace support
