// Packing patterns for pshufb, shared by the vector kernels that drop bytes
// without a compress instruction (AVX2): for each set of kept bytes among
// eight, their places moved to the front (the rest point at byte 0, written
// over later).
#pragma once

#include <cstdint>

namespace sumpleks {

struct PackTable {
    alignas(16) std::uint8_t pattern[256][8];
};
inline constexpr PackTable kPack = [] {
    PackTable t{};
    for (int keep = 0; keep < 256; ++keep) {
        int k = 0;
        for (int b = 0; b < 8; ++b)
            if (keep & (1 << b)) t.pattern[keep][k++] = static_cast<std::uint8_t>(b);
    }
    return t;
}();

}  // namespace sumpleks
