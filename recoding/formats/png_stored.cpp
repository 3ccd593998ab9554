/*
 * Packs a picture's rows four pixels to a byte, wraps them in an uncompressed zlib stream and
 * sends that to the sink as PNG chunks. The packed rows and the whole zlib stream are built in
 * memory first, so memory use grows with the picture's size. Signature, header and palette wait in
 * the output buffer and leave with the first piece of image data. The chunk order is fixed by the
 * PNG format: header, palette, image data, end.
 */
#include "formats/png_stored.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdint>
#include <vector>

namespace sumpleks {
namespace {

// The inversions on entry and exit cancel between calls, so passing an earlier result as crc
// continues that checksum over further bytes.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) out.push_back(b);
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One chunk: its length, type, data and the CRC of type and data.
void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t n) {
    putBigEndian(out, static_cast<std::uint32_t>(n));
    // An offset, not a pointer: the appends below may move the vector's storage. The CRC starts
    // here because it leaves out the length.
    const std::size_t typeAt = out.size();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
    for (std::size_t i = 0; i < n; ++i) out.push_back(data[i]);
    putBigEndian(out, crc32(out.data() + typeAt, 4 + n));
}

}  // namespace

void writeStoredPng(const Picture& picture, Sink& sink) {
    const auto width = static_cast<std::size_t>(picture.width()), height = static_cast<std::size_t>(picture.height());
    std::vector<std::uint8_t> out;
    put(out, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    std::vector<std::uint8_t> header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    put(header, {2, 3, 0, 0, 0});  // two bits a pixel, a palette, deflate, no filter, no interlace
    chunk(out, "IHDR", header.data(), header.size());
    std::vector<std::uint8_t> palette;
    for (const std::uint32_t rgb : kPicturePalette)
        put(palette, {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb)});
    chunk(out, "PLTE", palette.data(), palette.size());

    // The rows, each after its filter byte (0: none), four pixels a byte.
    const std::size_t rowBytes = 1 + (width + 3) / 4;
    // The zero fill matters twice: it supplies each row's filter byte, and the pixels are ORed in
    // below.
    std::vector<std::uint8_t> raw(rowBytes * height, 0), pixels(width);
    for (std::size_t y = 0; y < height; ++y) {
        picture.row(static_cast<int>(y), 0, static_cast<int>(width), pixels.data());
        std::uint8_t* row = raw.data() + y * rowBytes + 1;
        // The leftmost pixel takes the highest bits. With width 5, pixel 4 goes to row[1] shifted
        // by 6, and the other six bits of that byte stay zero.
        for (std::size_t x = 0; x < width; ++x)
            row[x / 4] |= static_cast<std::uint8_t>((pixels[x] & 3) << (6 - 2 * (x % 4)));
    }
    // A zlib stream of stored blocks, then its Adler-32.
    std::vector<std::uint8_t> zlib;
    zlib.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
    put(zlib, {0x78, 0x01});
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    // 70000 bytes give a block of 65535 and a final one of 4465; the first byte of each block is 1
    // only on the last.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        zlib.push_back(at + n == raw.size() ? 1 : 0);
        // Length, then its complement, low byte first, unlike PNG's own big-endian numbers.
        put(zlib, {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n),
                   static_cast<std::uint8_t>(~n >> 8)});
        for (std::size_t i = 0; i < n; ++i) zlib.push_back(raw[at + i]);
        at += n;
    } while (at < raw.size());
    putBigEndian(zlib, b << 16 | a);
    // Cuts here need not match the stored blocks: readers join the IDAT data into one stream.
    for (std::size_t from = 0; from < zlib.size(); from += 1 << 20) {
        chunk(out, "IDAT", zlib.data() + from, std::min<std::size_t>(1 << 20, zlib.size() - from));
        const Sink::Piece piece{reinterpret_cast<const char*>(out.data()), out.size()};
        sink.write({&piece, 1});
        out.clear();
    }
    chunk(out, "IEND", nullptr, 0);
    const Sink::Piece piece{reinterpret_cast<const char*>(out.data()), out.size()};
    sink.write({&piece, 1});
}

}  // namespace sumpleks
