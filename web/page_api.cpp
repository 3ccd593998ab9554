// What the page asks of the recoding library, in WebAssembly: sumpleks-cli's
// conversions of a text or a file (the recoded text, the tapes, the bytes, the
// asm lines, a source recoded in place), and the screen preview's pixels, each
// with the same code as there, so the page gives the same bytes.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "formats/formats.h"
#include "machines.h"
#include "run/converter.h"
#include "run/messages.h"
#include "run/option_settings.h"
#include "run/option_tables.h"
#include "run/settings.h"
#include "screen/screen.h"
#include "source/source.h"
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

// The screen preview: the output area's text as the machine's monitor prints
// it, drawn as sumpleks-cli's picture (two pixels a dot), a band of rows at a time.
class ScreenView {
public:
    // text: the output area's, as the UTF-8 that made it (its characters all Windows-1251's).
    void setText(const std::string& text, const std::string& machine) {
        const MachineInfo& m = machineCalled(machine);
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

// The result of making a file: its bytes, or what went wrong.
val result(bool ok, const std::string& data, const std::string& messages) {
    val r = val::object();
    r.set("ok", ok);
    r.set("data", ok ? bytesOf(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) : val::null());
    r.set("messages", messages);
    return r;
}

class StringSink final : public Sink {
public:
    void write(std::span<const Piece> pieces) override {
        for (const Piece& p : pieces) data.append(p.data, p.size);
    }
    std::string data;
};

class BytesInput final : public InputStream {
public:
    explicit BytesInput(const std::string& bytes) : bytes_(bytes) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override {
        n = std::min(n, bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

// The page's choices as sumpleks-cli's options of the same names, checked
// and turned into settings by the same code; empty when they are fine, else
// the message (which names the option as the command line spells it).
std::string settle(const val& options, Settings& settings) {
    TypedOptions typed;
    std::vector<std::string> given;
    const auto take = [&](const char* key, const char* option, std::string& into) {
        const val v = options[key];
        if (v.isUndefined() || v.isNull()) return;
        if (std::string value = v.as<std::string>(); !value.empty()) {
            into = std::move(value);
            given.emplace_back(option);
        }
    };
    take("machine", "machine", typed.machine);
    take("source", "source", typed.source);
    take("asm", "asm", typed.assembler);
    take("literals", "literals", typed.literals);
    take("from", "from", typed.from);
    take("format", "format", typed.format);
    take("eol", "eol", typed.eol);
    take("org", "org", typed.org);
    take("quote", "quote", typed.quote);
    take("directive", "directive", typed.directive);
    take("label", "label", typed.label);
    FormatOptions& format = settings.format;
    for (const auto& [key, option, flag] :
         {std::tuple{"zero", "zero", &format.zero}, std::tuple{"zeroEach", "zero-each", &format.zeroEach}}) {
        const val v = options[key];
        *flag = !v.isUndefined() && v.as<bool>();
        if (*flag) given.emplace_back(option);
    }
    typed.given = [&given](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    for (const auto step : {settleMachineAndSource, settleEncoding})
        if (std::string error = step(typed, settings); !error.empty()) return error;
    if (std::string error = settleFormat(typed, format); !error.empty()) return error;
    return conflict(typed, settings);
}

// sumpleks-cli's run on one input: bytes as a file named name, converted as
// options say (its option names: format, machine, from, eol, org, quote,
// directive, label, zero, zeroEach, source, asm, literals). The messages are
// sumpleks-cli's, warnings included.
val convert(const std::string& bytes, const std::string& name, const val& options) {
    Settings settings;
    std::ostringstream messages;
    if (const std::string problem = settle(options, settings); !problem.empty()) {
        error(messages) << problem << '\n';
        return result(false, {}, messages.str());
    }
    StringSink sink;
    BytesInput input(bytes);
    bool ok;
    if (settings.source != Language::None) {
        SourceRecoder recoder(settings, sink, messages);
        ok = recoder.convert(input, name);
        if (ok) recoder.finish();
    } else {
        const auto formatter = Formatter::make(settings.format, sink);
        Converter converter(settings, *formatter, messages);
        ok = converter.convert(input, name);
        if (ok && !formatter->finish()) {
            ok = false;
            error(messages) << formatter->error() << '\n';
        }
    }
    return result(ok, sink.data, messages.str());
}

// The machines, in the window's order: {name, russian, extension}.
val machineList() {
    val list = val::array();
    for (const MachineInfo& m : machines()) {
        val entry = val::object();
        entry.set("name", std::string(m.name));
        entry.set("russian", std::string(m.russian));
        entry.set("extension", std::string(m.extension));
        entry.set("start", m.start);
        list.call<void>("push", entry);
    }
    return list;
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
    emscripten::function("choices", &choices);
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
