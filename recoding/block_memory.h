// Memory for the buffers a text streams through, a block (256 KiB) or a few at
// a time. On Linux it is asked for in transparent huge pages: the first write
// to a buffer then costs one page fault for each 2 MiB instead of one for each
// 4 KiB. (On the virtual machine this was measured on, a page fault took about
// 11 µs, and the buffers of one run some 250 of them: 3 ms, a tenth of the time
// 128 MiB took.) Elsewhere, and where the system says no, it is ordinary memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sumpleks {

struct BlockMemoryFree {
    std::size_t mapped = 0;  // bytes mapped for it, or 0 when it came from new[]
    void operator()(std::uint8_t* p) const noexcept;
};
using BlockMemory = std::unique_ptr<std::uint8_t[], BlockMemoryFree>;

// size bytes, uninitialised; throws std::bad_alloc as new does. huge: in huge
// pages from the start; else only once preferHugePages() says so (before the
// first write: a short input's run is better off without, as the first write
// to a huge page clears all 2 MiB of it), and from the heap when it is small.
BlockMemory allocateBlockMemory(std::size_t size, bool huge = true);
void preferHugePages(const BlockMemory& memory);

}  // namespace sumpleks
