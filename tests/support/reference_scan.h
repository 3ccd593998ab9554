// The plain reading of what recodeAndMark() reports about a block, one byte at a
// time: the reference the vector kernels are checked against.
#pragma once

#include <cstdint>
#include <vector>

#include "kernels.h"

// Walks the block once, carrying only whether the previous byte was CR, so a CR LF pair counts as
// one break even when split between blocks: afterCr says that the block before ended in CR. Both
// vectors are emptied first, and operator== compares two such results field by field.
inline sumpleks::BlockScan referenceScan(const std::uint8_t* in, std::size_t n, bool afterCr,
                                         std::vector<std::uint32_t>& marks,
                                         std::vector<std::uint32_t>* breakAt = nullptr) {
    sumpleks::BlockScan s;
    marks.clear();
    if (breakAt) breakAt->clear();
    bool prevCr = afterCr;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = in[i];
        if (sumpleks::doubtful(c)) marks.push_back(static_cast<std::uint32_t>(i));
        if (c == '\r') {
            ++s.breaks;
            s.hasCr = true;
            s.afterLastBreak = i + 1;
            // A CR in the last byte is not called lone here: its LF may open the next block, so
            // endsWithCr reports it instead.
            if (i + 1 < n && in[i + 1] != '\n') s.loneBreak = true;
        } else if (c == '\n') {
            s.hasLf = true;
            s.afterLastBreak = i + 1;
            if (!prevCr) {
                ++s.breaks;
                s.loneBreak = true;
            }
        }
        if (breakAt && (c == '\r' || c == '\n')) breakAt->push_back(static_cast<std::uint32_t>(i));
        prevCr = c == '\r';
    }
    // Counts bytes, not breaks: for "a\r\nb" breaks is 1 but breakCount is 2, with offsets 1 and
    // 2.
    s.breakCount = breakAt ? breakAt->size() : 0;
    s.endsWithCr = n > 0 && in[n - 1] == '\r';
    s.marks = marks.size();
    return s;
}

inline bool operator==(const sumpleks::BlockScan& a, const sumpleks::BlockScan& b) {
    return a.marks == b.marks && a.breaks == b.breaks && a.afterLastBreak == b.afterLastBreak && a.hasCr == b.hasCr &&
           a.hasLf == b.hasLf && a.endsWithCr == b.endsWithCr && a.loneBreak == b.loneBreak &&
           a.breakCount == b.breakCount;
}
