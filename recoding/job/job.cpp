/*
 * Turns inputs into output bytes under settled options, by one of two paths: a recoder of literals
 * when a source language is set, else a converter that feeds a formatter. An outcome starts as not
 * ok and is marked ok only as the last step of either path, so each early return after an error
 * leaves it failed. Text to be shown and edited goes another way: detectEncoding judges the bytes,
 * openText weighs that against the user's choice, and readText decodes into UTF-8. Text in memory
 * is wrapped as an input stream, so it is read like any other input.
 */
#include "job/job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "bridge.h"
#include "run/converter.h"
#include "run/encoding_guess.h"
#include "run/option_tables.h"
#include "tape/audio.h"
#include "utf8.h"

namespace sumpleks::job {

std::ptrdiff_t TextInput::read(std::uint8_t* buffer, std::size_t n) {
    // At the end of the text n becomes 0, and a read of 0 bytes is how readers such as peek learn
    // that the input is over.
    n = std::min(n, text_.size() - at_);
    // An empty text may have a null data pointer, which memcpy must not get even for zero bytes.
    if (n > 0) std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

namespace {

// An input whose first bytes were read to look at them, given again first.
class HeadedInput final : public InputStream {
public:
    explicit HeadedInput(InputStream& rest) : rest_(rest) {}
    // Reads up to n bytes to look at (fewer at the end); false on a read error (errno set).
    bool peek(std::size_t n) {
        // One read may bring less than asked, as from a pipe, so reading goes on until n bytes are
        // held. With n 12 and a first read of 5, the next asks for at most 7, so nothing beyond
        // the head leaves rest_.
        while (head_.size() < n) {
            std::uint8_t buffer[16];
            const std::ptrdiff_t got = rest_.read(buffer, std::min(sizeof buffer, n - head_.size()));
            if (got < 0) return false;
            if (got == 0) break;
            head_.insert(head_.end(), buffer, buffer + got);
        }
        return true;
    }
    const std::vector<std::uint8_t>& head() const { return head_; }
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override {
        // The head is given out alone even when the buffer has room for more: 12 held bytes and n
        // 4096 give 12, and the next call reaches rest_.
        if (at_ < head_.size()) {
            n = std::min(n, head_.size() - at_);
            std::memcpy(buffer, head_.data() + at_, n);
            at_ += n;
            return static_cast<std::ptrdiff_t>(n);
        }
        return rest_.read(buffer, n);
    }
    std::ptrdiff_t take(std::uint8_t*& data, std::size_t n) override {
        // The held bytes have already left rest_, so taking from it now would put later data
        // before them.
        return at_ < head_.size() ? kNotTaken : rest_.take(data, n);
    }
    int takenLane() const override { return rest_.takenLane(); }
    void inTurns(std::size_t block, const std::function<bool()>& step, const Prepare& prepare) override {
        // Each step has to read some of the head or return false, or this loop does not end.
        while (at_ < head_.size())  // (the head first, here: it is read, not taken)
            if (!step()) return;
        rest_.inTurns(block, step, prepare);
    }
    std::int64_t expectedSize() const override { return rest_.expectedSize(); }
    std::int64_t currentSize() const override { return rest_.currentSize(); }

private:
    InputStream& rest_;
    std::vector<std::uint8_t> head_;
    std::size_t at_ = 0;
};

}  // namespace

// The inputs share one recoder, or one converter and formatter, so warnings are counted over the
// whole run; the first input that fails ends it.
Outcome run(const Settings& settings, std::span<Input> inputs, Sink& sink, Diagnostics& diagnostics,
            const Extras& extras) {
    Outcome outcome;
    const std::size_t block = extras.block ? extras.block : Converter::kBlock;
    if (settings.source != Language::None) {
        // A source through the recoder of its literals, which keeps the rest as it is.
        SourceRecoder recoder(settings, sink, diagnostics);
        recoder.listChanges(extras.changes);
        recoder.recordSpans(extras.spans);
        for (Input& input : inputs)
            if (!recoder.convert(input.stream, input.name)) return outcome;
        recoder.finish();
        outcome.reported = recoder.reporter().reported();
        // The output has gone to the sink by now; leaving ok false is what tells the caller to
        // discard it.
        if (settings.strict && outcome.reported > 0) {
            diagnostics.error(recoder.reporter().strictSummary());
            return outcome;
        }
        outcome.ok = true;
        return outcome;
    }
    // The whole text through the converter and a format.
    const auto formatter = Formatter::make(settings.format, sink);
    Converter converter(settings, *formatter, diagnostics, block);
    for (Input& input : inputs) {
        // A recording is known by its header wherever it comes from (a pipe, a
        // file of any name): read back or copied as a tape, never taken as text.
        HeadedInput stream(input.stream);
        const MachineInfo* tape = input.tape;
        // A machine named by the caller settles the question, and nothing is peeked.
        if (!tape) {
            if (!stream.peek(12)) {
                diagnostics.error(cannotRead(errno), {input.name});
                return outcome;
            }
            // The size passed on is what was really read, which is below 12 for a short input.
            if (tape::audio::isRecording(stream.head().data(), stream.head().size())) {
                if (!settings.format.decode && settings.format.format != Format::Tape) {
                    diagnostics.error(Message("job.recording-as-text", {{"decode", OptionArg{"decode", {}}},
                                                                        {"format", OptionArg{"format", "tape"}}}),
                                      {input.name});
                    return outcome;
                }
                // The header check says yes or no but not which machine, so the one in the
                // settings is taken.
                tape = &machineInfo(settings.format.machine);
            }
        }
        if (!converter.convert(stream, input.name, tape)) return outcome;
    }
    outcome.reported = converter.reported();
    if (!formatter->finish()) {
        diagnostics.error(formatter->error());
        return outcome;
    }
    // Quiet silences notes only; the errors above and below are reported regardless.
    if (!formatter->note().empty() && !settings.quiet) diagnostics.note(formatter->note(), {extras.outputName});
    if (const std::uint64_t n = converter.replacedPunctuation(); n > 0 && !settings.quiet)
        diagnostics.note(Message("punctuation.replaced", {{"n", n}}));
    if (settings.strict && outcome.reported > 0) {
        diagnostics.error(converter.reporter().strictSummary());
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

Outcome run(const Settings& settings, std::string_view text, const std::string& name, Sink& sink,
            Diagnostics& diagnostics, const Extras& extras) {
    // The stream and the input live on this stack frame and only view the text, which is enough
    // because the run ends before they do.
    TextInput stream(text);
    Input input{stream, name, nullptr};
    return run(settings, std::span<Input>(&input, 1), sink, diagnostics, extras);
}

// Only settings.from is used. On failure utf8 may hold the part decoded before the error.
bool readText(const Settings& settings, std::string_view bytes, const std::string& name, std::string& utf8,
              Diagnostics& diagnostics) {
    TextInput stream(bytes);
    InputDecoder decoder(settings.from, Converter::kBlock);
    const auto failed = [&] {
        diagnostics.error(decoder.error(), {name});
        return false;
    };
    utf8.clear();
    if (!decoder.start(stream, true)) return failed();
    while (decoder.next()) {
        // Each Windows-1251 character as itself, and each the code page lacks as it came.
        const auto& exceptions = decoder.exceptions();
        // Walks the exceptions alongside the characters, which needs them in rising order of
        // index. With 5 characters and one exception at index 2, characters 0, 1, 3 and 4 go
        // through the table and 2 is written from the exception's code.
        auto e = exceptions.begin();
        for (std::size_t i = 0; i < decoder.count(); ++i) {
            if (e != exceptions.end() && e->index == i) appendUtf8(utf8, (e++)->code);
            else appendUtf8(utf8, kCp1251ToUnicode[decoder.chars()[i]]);
        }
    }
    // The loop ends both at the end of the text and on an error, so the error has to be looked at
    // before finish.
    if (!decoder.error().empty() || !decoder.finish()) return failed();
    return true;
}

bool openText(std::string_view bytes, const std::string& name, std::string_view chosen, std::string& utf8,
              Encoding& taken, Diagnostics& diagnostics) {
    Detected detected = detectEncoding(bytes);
    Severity said = Severity::Note;
    if (!chosen.empty() && detected.why.id != "open.bom") {  // (a byte-order mark wins over any choice)
        // A name that is not known gives null here, and the detected encoding then stands.
        const EncodingEntry* e = encodingNamed(chosen);
        const bool eightBit =
            e && (e->value == Encoding::Windows1251 || e->value == Encoding::Cp866 || e->value == Encoding::Koi8r);
        // Plain ASCII also passes as UTF-8, so a byte of 0x80 or more is needed to override the
        // choice: "abc" with cp866 chosen is opened as cp866, while the bytes D0 96 stay UTF-8
        // with a warning.
        const bool utf8Letters = detected.why.id == "open.utf8" && std::any_of(bytes.begin(), bytes.end(), [](char c) {
                                     return static_cast<unsigned char>(c) >= 0x80;
                                 });
        if (eightBit && utf8Letters) {
            detected.why = Message("open.utf8-not-chosen", {{"encoding", std::string(e->display)}});
            said = Severity::Warning;
        } else if (e) {
            detected = {e->value, Message("open.chosen", {{"encoding", std::string(e->display)}})};
        }
    }
    taken = detected.encoding;
    Settings settings;
    settings.from = detected.encoding;
    // The note waits until the text is read, so a failed read shows its error without a claim
    // about the encoding.
    if (!readText(settings, bytes, name, utf8, diagnostics)) return false;
    diagnostics.report({said, detected.why, {name}});
    return true;
}

Detected detectEncoding(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    // The ids given here are also compared in openText ("open.bom", "open.utf8"), so they have to
    // change together.
    const auto named = [](Encoding e, std::string_view why) {
        return Detected{e, Message(why, {{"encoding", std::string(encodingEntry(e).display)}})};
    };
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return named(Encoding::Utf8, "open.bom");
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return named(Encoding::Utf16Le, "open.bom");
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return named(Encoding::Utf16Be, "open.bom");
    // Utf8 as the answer means that it does not look like UTF-16. At most the first 65536 bytes
    // are judged.
    if (const Encoding e = guessUtf16(p, std::min<std::size_t>(n, 65536)); e != Encoding::Utf8)
        return named(e, "open.utf16");
    Utf8Decoder decoder;
    std::vector<std::uint8_t> out(n + 4);
    std::vector<Utf8Exception> exceptions;
    // The decoded characters are dropped; only validity counts. This comes before the 8-bit guess
    // because text with 8-bit letters is rarely valid UTF-8 by chance.
    if (decoder.decode(p, n, out.data(), exceptions) >= 0 && decoder.finish())
        return named(Encoding::Utf8, "open.utf8");
    const EncodingGuess guess = guessEightBit(p, n);
    if (guess.kind == Guess::Named) return named(guess.encoding, "open.looks-like");
    return named(Encoding::Windows1251, "open.unsure");
}

}  // namespace sumpleks::job
