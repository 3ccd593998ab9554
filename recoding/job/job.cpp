#include "job/job.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "bridge.h"
#include "run/converter.h"
#include "utf8.h"

namespace sumpleks::job {

std::ptrdiff_t TextInput::read(std::uint8_t* buffer, std::size_t n) {
    n = std::min(n, text_.size() - at_);
    if (n > 0) std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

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
    for (Input& input : inputs)
        if (!converter.convert(input.stream, input.name, input.tape)) return outcome;
    outcome.reported = converter.reported();
    if (!formatter->finish()) {
        diagnostics.error(formatter->error());
        return outcome;
    }
    if (!formatter->note().empty() && !settings.quiet) diagnostics.note(formatter->note(), {extras.outputName});
    if (settings.strict && outcome.reported > 0) {
        diagnostics.error(converter.reporter().strictSummary());
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

Outcome run(const Settings& settings, std::string_view text, const std::string& name, Sink& sink,
            Diagnostics& diagnostics, const Extras& extras) {
    TextInput stream(text);
    Input input{stream, name, nullptr};
    return run(settings, std::span<Input>(&input, 1), sink, diagnostics, extras);
}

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
        auto e = exceptions.begin();
        for (std::size_t i = 0; i < decoder.count(); ++i) {
            if (e != exceptions.end() && e->index == i) appendUtf8(utf8, (e++)->code);
            else appendUtf8(utf8, kCp1251ToUnicode[decoder.chars()[i]]);
        }
    }
    if (!decoder.error().empty() || !decoder.finish()) return failed();
    return true;
}

}  // namespace sumpleks::job
