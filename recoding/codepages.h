// The other encodings Russian text arrives in: CP866 (DOS), KOI8-R (Unix mail
// and old sources) and UTF-16 (Windows' "Unicode" text files). Each is turned
// into UTF-8 here, for the one decoder that reads every input (utf8.h), on every
// system alike: no iconv, which Windows does not have.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sumpleks {

enum class CodePage { Cp866, Koi8r };

// What each byte stands for. Bytes below 80h are ASCII in both; every byte
// stands for a character.
const std::array<char32_t, 256>& codePageTable(CodePage page);

// Converts in[0, n) to UTF-8 at out, which needs room for 3 * n bytes; returns
// the bytes written. (One byte is one character: nothing is ever cut off.)
std::size_t codePageToUtf8(CodePage page, const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// UTF-16 to UTF-8, in blocks of any size: a code unit or a surrogate pair cut
// off at the end of a block is completed by the next.
class Utf16Decoder {
public:
    // start: the offset in the input of the first byte given (after a byte-order mark), for errorOffset().
    explicit Utf16Decoder(bool bigEndian, std::uint64_t start = 0) : bigEndian_(bigEndian), offset_(start) {}

    // Converts in[0, n) to out, which needs room for 3 * n / 2 + 8 bytes. Returns
    // the bytes written, or -1 at a surrogate without its other half (see errorOffset()).
    std::ptrdiff_t decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
    // Call at the end of the text: false when it ends inside a character.
    bool finish() const { return carried_ == 0; }
    // Offset in the input of the first byte of the bad code unit.
    std::uint64_t errorOffset() const { return errorOffset_; }

private:
    bool bigEndian_;
    std::uint64_t offset_;  // input bytes before the current block
    std::uint64_t errorOffset_ = 0;
    std::uint8_t carry_[4] = {};  // bytes of a unit or a pair cut off by the last block's end
    std::size_t carried_ = 0;
};

}  // namespace sumpleks
