#include "window/window.h"

#include "tape/audio.h"
#include "tape/tape.h"
#include "utf8.h"

namespace sumpleks {

namespace window {

std::vector<SaveType> saveTypes(Machine first) {
    std::vector<SaveType> types;
    const auto add = [&types](const MachineInfo& m) {
        const std::u16string name = utf16FromUtf8(m.russian), extension = utf16FromUtf8(m.extension);
        types.push_back({m.id, false, name + u" (*" + extension + u")", u"*" + extension, extension});
        types.push_back({m.id, true, name + u", запись (*.wav)", u"*.wav", u".wav"});
    };
    add(machineInfo(first));
    for (const MachineInfo& m : machines())
        if (m.id != first) add(m);
    return types;
}

ProgramTape programTape(std::u16string_view text, Machine machine, bool recording) {
    const MachineInfo& m = machineInfo(machine);
    ProgramTape p;
    const std::string bytes = screenBytes(text, m.id);
    const std::size_t room = tape::programRoom(m, m.start);
    if (bytes.size() <= room) {
        p.file = tape::write(m, m.start,
                             tape::program(m, m.start, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
        if (recording) p.file = tape::audio::writeWav(m, p.file);
        return p;
    }
    const auto number = [](std::size_t n) {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    };
    p.tooLong = u"Текст не помещается в память машины «" + utf16FromUtf8(m.russian) + u"»: в нём " + number(bytes.size()) +
                u" байт, а поместится не больше " + number(room) + u".";
    return p;
}

std::u16string writeFailed(std::u16string_view path, std::u16string_view reason) {
    return u"Не удалось записать " + std::u16string(path) + u": " + std::u16string(reason);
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
