// UTF-8: a streaming decoder to Windows-1251, validating as it goes, and the
// encoder of one code point.
//
// Text arrives in blocks of any size; a character split between two blocks is
// put together. Each character becomes one byte: its Windows-1251 byte, or, for
// a character the code page does not have, a '?' that is also listed as an
// exception with the character itself, so nothing is lost. A byte-order mark at
// the very start is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sumpleks {

struct Utf8Exception {
    std::size_t index;  // position in the output of the decode() call that produced it
    char32_t code;
};

// A block decoded ahead, away from the decoder's turn (see
// Utf8Decoder::decodeAhead), as far as it holds whole characters.
struct Utf8Ahead {
    std::size_t head = 0;       // continuation bytes it starts with: the end of a character the block before began
    std::size_t tail = 0;       // bytes of a character it leaves unfinished at its end
    std::size_t count = 0;      // the characters decoded
    std::ptrdiff_t error = -1;  // the block's offset of an invalid sequence (the decoding stopped there), or -1
    std::vector<Utf8Exception> exceptions;  // of the characters decoded
};

class Utf8Decoder {
public:
    inline static constexpr std::uint8_t kPlaceholder = '?';

    // Decodes in[0, n) to out, which needs room for n + 3 bytes. Returns the
    // number of bytes written, or -1 on invalid UTF-8 (see errorOffset()).
    // Exceptions of this call are appended to exceptions.
    std::ptrdiff_t decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          std::vector<Utf8Exception>& exceptions);
    // Call at the end of the text: false when it ends inside a character.
    bool finish();

    // Decodes block[0, n), which is not the start of the text, into out (room
    // for n + 3 bytes), all but the bytes a character split by either of its
    // ends has here. Touches nothing else: blocks are decoded so on other
    // threads, while this decoder decodes the ones before.
    static void decodeAhead(const std::uint8_t* block, std::size_t n, std::uint8_t* out, Utf8Ahead& ahead);
    // Takes such a block in its turn, as decode() would have taken it: the
    // character the block before left unfinished, finished with this block's
    // first bytes, goes to joined (room for a byte: joinedCount is 0 or 1, its
    // exception into exceptions), and this block's unfinished end is kept for
    // the next. False on invalid UTF-8, there or in the block (errorOffset()).
    bool join(const std::uint8_t* block, std::size_t n, const Utf8Ahead& ahead, std::uint8_t* joined,
              std::size_t& joinedCount, std::vector<Utf8Exception>& exceptions);

    // Offset from the start of the text of the first byte of the bad sequence.
    std::uint64_t errorOffset() const { return errorOffset_; }

private:
    // A character cut off by the last block's end, finished with the first bytes
    // of this one (used: how many); or still open, or not a character.
    enum class Carry { Finished, Open, Invalid };
    Carry finishCarry(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t& o,
                      std::vector<Utf8Exception>& exceptions, std::size_t& used);
    std::uint8_t carry_[4] = {};
    std::size_t carryLength_ = 0;
    std::uint64_t offset_ = 0;  // bytes of text before the current block
    std::uint64_t errorOffset_ = 0;
};

// Writes the UTF-8 of one code point to out (room for 4 bytes); returns its length.
std::size_t encodeUtf8(char32_t code, std::uint8_t* out);
// Appends the UTF-8 of one code point.
void appendUtf8(std::string& out, char32_t code);
// The program's own texts (the machines' names, in UTF-8 in its tables) as the
// windows' UTF-16. For valid UTF-8 only: a malformed sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);
// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view utf16);

}  // namespace sumpleks
