#include "block_memory.h"

#include <new>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define SUMPLEKS_HUGE_PAGES 1
#endif

namespace sumpleks {

#ifdef SUMPLEKS_HUGE_PAGES
namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

BlockMemory allocateBlockMemory(std::size_t size, bool huge) {
    if (!huge && size <= kHugePage / 8) return BlockMemory(new std::uint8_t[size], BlockMemoryFree{});
    // Whole huge pages, aligned to one: mapped with a page to spare, then trimmed.
    const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* const mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(mapped, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + length), start + kHugePage - aligned);
    auto* const p = reinterpret_cast<std::uint8_t*>(aligned);
    if (huge) madvise(p, length, MADV_HUGEPAGE);  // (a hint: without it, or refused, the pages are small)
    return BlockMemory(p, BlockMemoryFree{length});
}

void BlockMemoryFree::operator()(std::uint8_t* p) const noexcept {
    if (mapped) munmap(p, mapped);
    else delete[] p;
}
#else
BlockMemory allocateBlockMemory(std::size_t size, bool) {
    return BlockMemory(new std::uint8_t[size], BlockMemoryFree{});
}

void BlockMemoryFree::operator()(std::uint8_t* p) const noexcept { delete[] p; }
#endif

}  // namespace sumpleks
