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

// size bytes, uninitialised; throws std::bad_alloc as new does. huge: asked
// for in huge pages; else in small ones, from the heap where it is small (a
// short input's run is better off so: the first write to a huge page clears
// all 2 MiB of it).
BlockMemory allocateBlockMemory(std::size_t size, bool huge = true);

}  // namespace sumpleks
