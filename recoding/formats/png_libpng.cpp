#include "formats/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace sumpleks {
namespace {

// Where libpng's bytes go: gathered, and passed to the sink a megabyte at a time.
struct Target {
    Sink* sink;
    std::string buffer;
    std::string error;
    void flush() {
        const Sink::Piece piece{buffer.data(), buffer.size()};
        if (!buffer.empty()) sink->write({&piece, 1});
        buffer.clear();
    }
};

void writeBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* target = static_cast<Target*>(png_get_io_ptr(png));
    target->buffer.append(reinterpret_cast<const char*>(data), n);
    if (target->buffer.size() >= (1u << 20)) target->flush();
}

void flushBytes(png_structp) {}

void onError(png_structp png, png_const_charp message) {
    static_cast<Target*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Everything libpng may jump out of, with nothing in it that needs destroying.
bool encode(png_structp png, png_infop info, const Picture& picture, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    const auto width = static_cast<png_uint_32>(picture.width());
    const auto height = static_cast<png_uint_32>(picture.height());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[kPicturePalette.size()];
    for (std::size_t i = 0; i < kPicturePalette.size(); ++i)
        palette[i] = {static_cast<png_byte>(kPicturePalette[i] >> 16), static_cast<png_byte>(kPicturePalette[i] >> 8),
                      static_cast<png_byte>(kPicturePalette[i])};
    png_set_PLTE(png, info, palette, static_cast<int>(kPicturePalette.size()));
    png_write_info(png, info);
    png_set_packing(png);
    for (png_uint_32 y = 0; y < height; ++y) {
        picture.row(static_cast<int>(y), 0, static_cast<int>(width), row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool writePng(const Picture& picture, Sink& sink, Message& error) {
    Target target{&sink, {}, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = Message("png.libpng", {{"text", std::string("cannot start libpng")}});
        return false;
    }
    png_set_write_fn(png, &target, writeBytes, flushBytes);
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width()));
    const bool ok = encode(png, info, picture, row.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        error = Message("png.libpng", {{"text", target.error}});
        return false;
    }
    target.flush();
    return true;
}

}  // namespace sumpleks
