// What the page asks of the recoding library, in WebAssembly: the library's
// one run on a text or a file (the recoded text, the tapes, the bytes, the asm
// lines, a source recoded in place), as sumpleks-cli runs it, so the page gives
// the same bytes; its messages in Russian, naming the page's controls; the
// options' controls from the library's table; and the screen preview's pixels.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/formats.h"
#include "machines.h"
#include "job/job.h"
#include "job/request.h"
#include "job/options.h"
#include "messages/messages.h"
#include "run/option_tables.h"
#include "run/settings.h"
#include "screen/screen.h"
#include "tape/audio.h"
#include "tape/tape.h"
#include "utf8.h"
#include "window/window.h"

using emscripten::val;

namespace sumpleks::web {
namespace {

const MachineInfo& machineCalled(const std::string& name) {
    const MachineInfo* m = machineNamed(name);
    return m ? *m : machineInfo(Machine::Rk86);  // (the page names only machines it was given)
}

// A copy of bytes as a Uint8Array of the page's own.
val bytesOf(const std::uint8_t* data, std::size_t n) {
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(n, data)).call<val>("slice");
}

// What the page hands the library, brought into the library's memory in one
// step: a string as its UTF-8, which TextEncoder.encodeInto writes straight
// there, or a Uint8Array's bytes copied as one block. (Taken as a std::string
// parameter, a Uint8Array is copied a byte at a time: for a mebibyte of text
// that took longer than its recoding.)
std::string bytesFrom(const val& input) {
    const auto into = [](std::string& bytes) {
        return val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<std::uint8_t*>(bytes.data())));
    };
    std::string bytes;
    if (input.isString()) {
        // (a UTF-16 code unit is at most three bytes of UTF-8)
        bytes.resize(input["length"].as<std::size_t>() * 3);
        static const val encoder = val::global("TextEncoder").new_();
        bytes.resize(encoder.call<val>("encodeInto", input, into(bytes))["written"].as<std::size_t>());
    } else {
        bytes.resize(input["length"].as<std::size_t>());
        into(bytes).call<void>("set", input);
    }
    return bytes;
}

// The screen preview: the output area's text as the machine's monitor prints
// it, drawn as sumpleks-cli's picture (two pixels a dot), a band of rows at a time.
class ScreenView {
public:
    // text: the output area's, as the UTF-8 that made it (its characters all Windows-1251's).
    void setText(const val& output, const std::string& machine) {
        const MachineInfo& m = machineCalled(machine);
        const std::string text = bytesFrom(output);
        std::vector<std::uint8_t> codes(text.size() + 4);
        std::vector<Utf8Exception> exceptions;
        Utf8Decoder decoder;
        const std::ptrdiff_t n =
            decoder.decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), codes.data(), exceptions);
        const auto& characters = characterTable(Encoding::Windows1251);
        std::u16string shown(static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)), u'\0');
        for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = static_cast<char16_t>(characters[codes[i]]);
        monitor_.emplace(m.id);
        preview::printText(*monitor_, shown, m.id);
    }
    int width() const { return Picture(*monitor_, kScale).width(); }
    int height() const { return Picture(*monitor_, kScale).height(); }
    int screenTop() const { return Picture(*monitor_, kScale).screenTop(); }
    // Pixel rows [top, top + n) as RGBA, valid until the next call. Of those,
    // changedFrom() to changedTo() (exclusive) differ from the last call's, when
    // it asked for the same rows: only they need drawing again.
    val rows(int top, int n) {
        const Picture picture(*monitor_, kScale);
        const auto w = static_cast<std::size_t>(picture.width());
        n = std::max(0, std::min(n, picture.height() - top));
        const bool same = top == top_ && n == n_ && w == width_;
        top_ = top, n_ = n, width_ = w;
        indexes_.resize(w);
        rgba_.resize(w * static_cast<std::size_t>(n));
        std::uint32_t colours[kPicturePalette.size()];
        for (std::size_t i = 0; i < kPicturePalette.size(); ++i) {
            const std::uint32_t c = kPicturePalette[i];  // 0xRRGGBB; the canvas's bytes are R, G, B, A
            colours[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        }
        changedFrom_ = n, changedTo_ = 0;
        for (int y = 0; y < n; ++y) {
            picture.row(top + y, 0, static_cast<int>(w), indexes_.data());
            std::uint32_t* out = rgba_.data() + static_cast<std::size_t>(y) * w;
            bool changed = !same;
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint32_t c = colours[indexes_[x]];
                changed |= out[x] != c;
                out[x] = c;
            }
            if (changed) changedFrom_ = std::min(changedFrom_, y), changedTo_ = y + 1;
        }
        return val(emscripten::typed_memory_view(rgba_.size() * 4, reinterpret_cast<std::uint8_t*>(rgba_.data())));
    }
    int changedFrom() const { return changedFrom_; }
    int changedTo() const { return changedTo_; }

private:
    static constexpr int kScale = 2;  // as sumpleks-cli --format png draws it
    std::optional<Monitor> monitor_{std::in_place};
    std::vector<std::uint8_t> indexes_;
    std::vector<std::uint32_t> rgba_;
    int top_ = -1, n_ = 0, changedFrom_ = 0, changedTo_ = 0;
    std::size_t width_ = 0;
};

// The page's messages, in Russian: a place in the text area as
// «строка 3, символ 7», a file by its name, options as the page's controls.
class PageMessages final : public Diagnostics {
public:
    explicit PageMessages(bool area) : area_(area) {}
    void report(const Diagnostic& d) override {
        const std::string what = format(d.message, Lang::Russian, controlName);
        const bool line = d.place.line > 0, file = !d.place.file.empty() && !area_;
        const Message place(
            file && line ? "page.place.file-line"
            : line       ? "page.place.line"
            : file       ? "page.place.file"
                         : "page.place.none",
            {{"file", d.place.file}, {"line", d.place.line}, {"column", d.place.column}, {"what", what}});
        static constexpr const char* kSeverities[] = {"error", "warning", "note"};
        val item = val::object();
        item.set("severity", std::string(kSeverities[static_cast<int>(d.severity)]));
        item.set("id", std::string(d.message.id));
        item.set("line", static_cast<double>(d.place.line));
        item.set("column", static_cast<double>(d.place.column));
        item.set("text", format(place, Lang::Russian, controlName));
        list.call<void>("push", item);
    }
    val list = val::array();

private:
    bool area_;
};

// The page's choices, by the options' own names (format, machine, from, eol,
// org, quote, directive, label, zero, zero-each, source, asm, literals): a
// flag's value true, another's its text; none, false or "" is not given.
Given givenOf(const val& options) {
    Given given;
    for (const OptionRow& row : optionTable()) {
        const val v = options[std::string(row.name)];
        if (v.isUndefined() || v.isNull()) continue;
        if (row.flag) {
            if (v.as<bool>()) given.set(std::string(row.name));
        } else if (std::string value = v.as<std::string>(); !value.empty()) {
            // The load address as the monitors take it: 3000 is 3000h here.
            if (row.name == "org")
                if (const auto address = parseMonitorAddress(value)) value = tape::hexAddress(*address);
            given.set(std::string(row.name), std::move(value));
        }
    }
    return given;
}

val result(bool ok, const std::string& data, PageMessages& messages) {
    val r = val::object();
    r.set("ok", ok);
    r.set("data", ok ? bytesOf(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) : val::null());
    r.set("messages", messages.list);
    return r;
}

// The library's one run on one input: a file's bytes (a Uint8Array) named
// name, or with options.area the text area's text (a string), converted as
// options say.
val convert(const val& input, const std::string& name, const val& options) {
    const std::string bytes = bytesFrom(input);
    const val area = options["area"];
    PageMessages messages(!area.isUndefined() && area.as<bool>());
    // (A tape as a recording with options.wav, as sumpleks-cli --wav writes it.)
    job::Request request;
    request.given = givenOf(options);
    request.inputs = {name};
    job::Decided job;
    if (const Message problem = job::decide(request, job); !problem.empty()) {
        messages.error(problem);
        return result(false, {}, messages);
    }
    job::StringSink sink;
    const job::Outcome outcome = job::run(job.settings, bytes, name, sink, messages);
    return result(outcome.ok, sink.data, messages);
}

// A text file for the text area, as UTF-8, in the encoding chosen beside the
// button (options.from) or the one its bytes tell, as the library opens it;
// with the encoding it took.
val readText(const val& input, const std::string& name, const val& options) {
    const std::string bytes = bytesFrom(input);
    PageMessages messages(false);
    const val from = options["from"];
    const std::string chosen = from.isUndefined() || from.isNull() ? std::string() : from.as<std::string>();
    std::string text;
    Encoding taken = Encoding::Utf8;
    const bool ok = job::openText(bytes, name, chosen, text, taken, messages);
    val r = result(ok, text, messages);
    r.set("encoding", std::string(encodingEntry(taken).name));
    return r;
}

// The tape back from the machine: a recording read as it comes, from the sound
// card's samples (the line input, as it plays) or a WAV file's bytes, and each
// block passed on as soon as it ends: where it is, its addresses, the speed
// measured against the machine's own, the monitor's verdict and the block's
// text, decoded as sumpleks-cli --decode decodes it, and its tape file as
// sumpleks-cli --format tape --block N writes it.
class TapeListener {
public:
    // rate: the samples' rate; 0 for a WAV file's bytes.
    TapeListener(const std::string& machine, double rate)
        : machine_(machineCalled(machine)),
          reader_(rate > 0 ? std::make_unique<tape::audio::Reader>(machine_, static_cast<std::uint32_t>(rate))
                           : std::make_unique<tape::audio::Reader>(machine_)) {}

    // The next piece of a WAV file; false when it is none that can be read (finish() says why).
    bool wav(const val& piece) {
        const std::string bytes = bytesFrom(piece);
        return reader_->feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    // The next samples, from -1 to 1.
    void samples(const val& x) {
        const std::vector<float> v = emscripten::convertJSArrayToNumberVector<float>(x);
        reader_->samples(v.data(), v.size());
    }
    double seconds() const { return reader_->seconds(); }

    // The blocks ended since the last call.
    val take() {
        val list = val::array();
        for (tape::audio::Found& f : reader_->take()) list.call<void>("push", describe(f));
        return list;
    }
    // At the end: the blocks not yet taken, and what stopped the reading or
    // what was heard where no block was found, in Russian.
    val finish() {
        PageMessages messages(false);
        const bool ok = reader_->finish();
        val r = val::object();
        r.set("blocks", take());
        if (!ok) messages.error(reader_->error());
        else if (reader_->blocks().empty()) messages.error(reader_->nothingFound());
        r.set("messages", messages.list);
        return r;
    }

private:
    val describe(const tape::audio::Found& f) {
        ++count_;
        val b = val::object();
        b.set("number", static_cast<double>(count_));
        b.set("seconds", f.leader);
        b.set("end", f.end);
        b.set("baud", f.baud);
        b.set("machineBaud", tape::audio::defaultBaud(machine_));
        b.set("addresses", f.file.size() >= 4 || f.lost.empty()
                               ? tape::hexAddress(f.block.start) + "-" + tape::hexAddress(f.block.end)
                               : std::string());
        b.set("sound", f.sound());
        b.set("unchecked", f.block.unchecked);
        // The block read back as sumpleks-cli reads its tape file: the text, or why not.
        PageMessages messages(false);
        std::string text;
        if (!f.lost.empty()) {
            messages.error(f.lost);
        } else {
            const std::vector<std::uint8_t> file =
                tape::write(machine_, f.block.start, {f.file.data() + f.block.offset, f.block.size});
            b.set("file", f.block.error.empty() ? bytesOf(file.data(), file.size()) : val::null());
            Settings settings;
            Given given;
            given.set("decode");
            given.set("machine", std::string(machine_.name));
            settle(given, settings);
            job::TextInput stream(std::string_view(reinterpret_cast<const char*>(f.file.data()), f.file.size()));
            job::Input input{stream, "block" + std::string(machine_.extension), &machine_};
            job::StringSink sink;
            if (job::run(settings, std::span<job::Input>(&input, 1), sink, messages).ok) text = sink.data;
        }
        b.set("text", text);
        b.set("messages", messages.list);
        return b;
    }

    const MachineInfo& machine_;
    std::unique_ptr<tape::audio::Reader> reader_;
    std::size_t count_ = 0;
};

// The source language a file's name tells: "c" or "asm".
std::string sourceLanguage(const std::string& name) { return sourceLanguageOf(name) == Language::C ? "c" : "asm"; }

// The options the page has controls for: {name, label, kind}, from the table.
val optionControls() {
    val list = val::array();
    static constexpr const char* kKinds[] = {"", "field", "checkbox", "list"};
    for (const OptionRow& row : optionTable()) {
        if (row.control == Control::None) continue;
        val entry = val::object();
        entry.set("name", std::string(row.name));
        entry.set("label", format(Message(row.controlLabel), Lang::Russian));
        entry.set("kind", std::string(kKinds[static_cast<int>(row.control)]));
        list.call<void>("push", entry);
    }
    return list;
}

// The machines, in the window's order: {name, russian, extension}.
val machineList() {
    val list = val::array();
    for (const MachineInfo& m : machines()) {
        val entry = val::object();
        entry.set("name", std::string(m.name));
        entry.set("russian", std::string(m.russian));
        entry.set("extension", std::string(m.extension));
        entry.set("start", tape::hexAddress(m.start));
        list.call<void>("push", entry);
    }
    return list;
}

// What a person does to load a tape into the machine, a step a line: its
// monitor's command that reads the block, and the G that runs the program.
val loadSteps(const std::string& machine) {
    const MachineInfo* m = machineNamed(machine);
    val steps = val::array();
    if (!m) return steps;
    char address[8];
    std::snprintf(address, sizeof address, "%X", static_cast<unsigned>(m->start));
    steps.call<void>("push",
                     format(Message("load.read", {{"command", std::string(1, loadCommand(m->id))}}), Lang::Russian));
    steps.call<void>("push", format(Message("load.run", {{"address", std::string(address)}}), Lang::Russian));
    return steps;
}

// The names the encodings', the asm format's and the sources' choices take.
val choices() {
    val r = val::object();
    const auto names = [](const auto& table) {
        val list = val::array();
        for (const auto& entry : table)
            if (entry.listed) list.call<void>("push", std::string(entry.name));
        return list;
    };
    val encodings = val::array();
    for (const EncodingEntry& e : kEncodings) {
        if (!e.listed) continue;
        val entry = val::object();
        entry.set("name", std::string(e.name));
        entry.set("display", std::string(e.display));
        encodings.call<void>("push", entry);
    }
    r.set("encodings", encodings);
    // Every encoding a text file may be opened in, UTF-16LE and UTF-16BE among them.
    val all = val::array();
    for (const EncodingEntry& e : kEncodings) {
        val entry = val::object();
        entry.set("name", std::string(e.name));
        entry.set("display", std::string(e.display));
        all.call<void>("push", entry);
    }
    r.set("openEncodings", all);
    r.set("directives", names(kDirectives));
    r.set("quotes", names(kQuotes));
    val assemblers = val::array();
    for (int a = static_cast<int>(Assembler::Pasmo); a <= static_cast<int>(Assembler::Plain); ++a)
        assemblers.call<void>("push", std::string(asmDialect(static_cast<Assembler>(a)).name));
    r.set("assemblers", assemblers);
    return r;
}

}  // namespace
}  // namespace sumpleks::web

EMSCRIPTEN_BINDINGS(sumpleks) {
    using namespace sumpleks::web;
    emscripten::function("convert", &convert);
    emscripten::function("machines", &machineList);
    emscripten::function("loadSteps", &loadSteps);
    emscripten::function("choices", &choices);
    emscripten::function("readText", &readText);
    emscripten::function("sourceLanguage", &sourceLanguage);
    emscripten::function("options", &optionControls);
    emscripten::class_<TapeListener>("TapeListener")
        .constructor<std::string, double>()
        .function("wav", &TapeListener::wav)
        .function("samples", &TapeListener::samples)
        .function("seconds", &TapeListener::seconds)
        .function("take", &TapeListener::take)
        .function("finish", &TapeListener::finish);
    emscripten::class_<ScreenView>("ScreenView")
        .constructor<>()
        .function("setText", &ScreenView::setText)
        .function("width", &ScreenView::width)
        .function("height", &ScreenView::height)
        .function("screenTop", &ScreenView::screenTop)
        .function("rows", &ScreenView::rows)
        .function("changedFrom", &ScreenView::changedFrom)
        .function("changedTo", &ScreenView::changedTo);
}
