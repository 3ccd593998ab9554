/*
 * Turns a window's text into a program tape by building a job request and running it, and supplies
 * the save dialog's types, message text and the preview's scale and position. Saving and printing
 * both pass the text through screenBytes. No state is kept between calls.
 */
#include "window/window.h"

#include "job/job.h"
#include "job/request.h"
#include "job/options.h"
#include "screen/screen.h"
#include "utf8.h"

namespace sumpleks {

namespace window {

std::vector<SaveType> saveTypes(Machine first) {
    std::vector<SaveType> types;
    const auto add = [&types](const MachineInfo& m) {
        const std::u16string name = utf16FromUtf8(m.russian), extension = utf16FromUtf8(m.extension);
        types.push_back({m.id, false, name + u" (*" + extension + u")", u"*" + extension, extension});
        // The recordings share one pattern, so the extension cannot tell machines apart; the
        // chosen entry's machine field has to.
        types.push_back({m.id, true, name + u", запись (*.wav)", u"*.wav", u".wav"});
    };
    add(machineInfo(first));
    for (const MachineInfo& m : machines())
        if (m.id != first) add(m);
    return types;
}

ProgramTape programTape(std::u16string_view text, Machine machine, bool recording) {
    const MachineInfo& m = machineInfo(machine);
    job::Request request;
    request.given.set("machine", std::string(m.name));
    request.given.set("format", "program");
    if (recording) request.given.set("wav");
    request.recoded = true;  // (the window's text is recoded already)
    job::Decided job;
    ProgramTape p;
    p.problem = job::decide(request, job);
    if (!p.problem.empty()) return p;
    job::StringSink sink;
    DiagnosticList messages;
    // Output is taken only on success, so a failed run leaves file empty.
    if (job::run(job.settings, screenBytes(text, m.id), {}, sink, messages).ok) {
        p.file.assign(sink.data.begin(), sink.data.end());
        return p;
    }
    // The first error becomes the problem; lesser messages are passed over.
    for (const Diagnostic& d : messages.items)
        if (d.severity == Severity::Error) return p.problem = d.message, p;
    return p;
}

Message writeFailed(std::u16string_view path, std::u16string_view reason) {
    return Message("window.write-failed", {{"file", utf8FromUtf16(path)}, {"reason", utf8FromUtf16(reason)}});
}

std::u16string russian(const Message& m) {
    std::u16string text = utf16FromUtf8(format(m, Lang::Russian, controlName));
    // A message box says it as a sentence: with a capital.
    if (!text.empty()) {
        char16_t& c = text[0];
        // Both alphabets keep capitals 20h below: п (U+043F) becomes П (U+041F). ё (U+0451) lies
        // outside а-я and its capital is 50h lower, hence its own case.
        if ((c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я')) c = static_cast<char16_t>(c - 0x20);
        else if (c == u'ё') c = u'Ё';
    }
    return text;
}

}  // namespace window

namespace preview {

void printText(Monitor& monitor, std::u16string_view text, Machine machine) {
    const std::string bytes = screenBytes(text, machine);
    monitor.print(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

int scale(const Monitor& monitor, int width) noexcept { return width >= Picture(monitor, 3).width() ? 3 : 2; }

bool place(const Rect& form, int width, int height, const Rect& free, int& x, int& y) noexcept {
    constexpr int kGap = 8;
    const int places[2][2] = {{form.x + form.width + kGap, form.y}, {form.x, form.y + form.height + kGap}};
    for (const auto& p : places) {
        // Touching the free area's edge still fits: beside a form at x 100, 400 wide, a preview
        // 300 wide starts at 508 and needs free space up to 808. When neither place fits, x and y
        // stay unchanged.
        if (p[0] >= free.x && p[1] >= free.y && p[0] + width <= free.x + free.width &&
            p[1] + height <= free.y + free.height) {
            x = p[0];
            y = p[1];
            return true;
        }
    }
    return false;
}

}  // namespace preview

}  // namespace sumpleks
