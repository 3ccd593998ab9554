// Every vector kernel against decodesym() byte by byte, at any offset and length.
// Input: one byte of offset (0..63) and whether a CR came before (64), the rest is the text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernels.h"
#include "reference_scan.h"

// Runs each supported kernel over the same text and aborts on the first difference from the plain
// reference: decodesym() for the bytes, referenceScan() for the scan and its marks. It also checks
// dropBreaks() and recoding in place. The output and mark buffers are shared by all kernels and
// overwritten by each call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t offset = data[0] % 64;
    // One byte more than offset and text need, so the buffer is not empty even when both are 0.
    std::vector<std::uint8_t> in(offset + size);
    std::memcpy(in.data() + offset, data + 1, size - 1);
    const std::size_t n = size - 1;
    const std::uint8_t* text = in.data() + offset;
    std::vector<std::uint8_t> out(n + offset + 1);
    std::vector<std::uint32_t> marks(n + 1);
    for (auto kernel : {sumpleks::Kernel::Scalar, sumpleks::Kernel::Avx2, sumpleks::Kernel::Avx512Vbmi}) {
        if (!sumpleks::kernelSupported(kernel)) continue;
        std::uint8_t* dst = out.data() + offset / 2;  // aligned differently from the input
        sumpleks::recodeBufferWith(kernel, text, dst, n);
        for (std::size_t i = 0; i < n; ++i)
            if (dst[i] != sumpleks::decodesym(text[i])) std::abort();

        // A first byte of 69 gives offset 5 and, through bit 6, a CR before the text.
        const bool afterCr = data[0] & 64;
        const sumpleks::BlockScan scan = sumpleks::recodeAndMarkWith(kernel, text, dst, n, marks.data(), afterCr);
        for (std::size_t i = 0; i < n; ++i)
            if (dst[i] != sumpleks::decodesym(text[i])) std::abort();
        std::vector<std::uint32_t> expected;
        if (!(scan == referenceScan(text, n, afterCr, expected))) std::abort();
        // Only as many marks as the reference found are compared; what lies after them in the
        // buffer is ignored.
        if (!std::equal(expected.begin(), expected.end(), marks.begin())) std::abort();

        std::vector<std::uint8_t> dropped(text, text + n), kept;
        for (std::uint8_t c : dropped)
            if (c != '\r') kept.push_back(c);
        // The new length comes back from the call: "a\r\nb" shrinks from 4 bytes to 3, keeping its
        // LF.
        dropped.resize(sumpleks::dropBreaks(dropped.data(), n, true, false));
        if (dropped != kept) std::abort();

        std::vector<std::uint8_t> same(text, text + n);  // in place
        // Source and destination are the same memory, so a kernel that reads a byte after
        // overwriting it would recode it twice and be caught.
        sumpleks::recodeAndMarkWith(kernel, same.data(), same.data(), n, marks.data());
        for (std::size_t i = 0; i < n; ++i)
            if (same[i] != sumpleks::decodesym(text[i])) std::abort();
    }
    return 0;
}
