// The tape reader takes any bytes as any machine's tape file: a clean error or
// a block inside the file, never a crash. A sound block is written again and
// reads back the same; a block read as this tool's program has its text inside it.
// Input: the machine (first byte), then the file.
#include <cstdlib>
#include <vector>

#include "tape/tape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sumpleks;
    if (size == 0) return 0;
    const auto all = machines();
    const MachineInfo& m = all[data[0] % all.size()];
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const tape::Block b = tape::read(m, file);
    if (b.checksumWrong && b.error.empty()) std::abort();  // a wrong checksum is an error
    if (!b.error.empty() && !b.checksumWrong) return 0;
    // Addresses and data agree and lie inside the file.
    if (b.size != static_cast<std::size_t>(b.end - b.start) + 1 || b.offset + b.size > file.size()) std::abort();
    const std::span<const std::uint8_t> block = file.subspan(b.offset, b.size);
    if (tape::checksum(m.checksum, block) != b.computed) std::abort();
    std::size_t textOffset = 0, textSize = 0;
    if (tape::isProgram(m, b.start, block, textOffset, textSize) && textOffset + textSize != block.size()) std::abort();
    // Written again, the block reads back the same.
    const std::vector<std::uint8_t> again = tape::write(m, b.start, block);
    const tape::Block c = tape::read(m, again);
    if (!c.error.empty() || c.start != b.start || c.end != b.end || c.offset != 4 ||
        !std::equal(block.begin(), block.end(), again.begin() + 4))
        std::abort();
    return 0;
}
