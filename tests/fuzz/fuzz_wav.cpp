// The recording reader takes any bytes as a WAV file, in pieces of any size: a
// clean error or the blocks it found, never a crash. Every block it calls sound
// is a tape file the machine's reader takes, and nothing lost is called sound.
// Input: the machine (first byte), the size of the pieces (second), then the file.
#include <algorithm>
#include <cstdlib>

#include "tape/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sumpleks;
    if (size < 2) return 0;
    const auto all = machines();
    const MachineInfo& m = all[data[0] % all.size()];
    const std::size_t piece = 1 + data[1] * 61u;
    tape::audio::Reader reader(m);
    for (std::size_t at = 2; at < size; at += piece)
        if (!reader.feed(data + at, std::min(piece, size - at))) return 0;
    if (!reader.finish()) return 0;
    for (const tape::audio::Found& f : reader.blocks()) {
        if (f.sound() != (f.lost.empty() && tape::read(m, f.file).error.empty())) std::abort();
        if (f.end < f.leader || f.baud <= 0) std::abort();
    }
    if (reader.blocks().empty() && reader.nothingFound().empty()) std::abort();
    return 0;
}
