// libpng is loaded only when a picture is written: a run that writes none
// (nearly all of sumpleks-cli's, one a file in a build) does not pay for
// loading and binding it and zlib at start, a tenth of a one-line file's run.
#include "formats/png_writer.h"

#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

namespace sumpleks {
namespace {

// The functions of libpng used here, found in the library loaded at the first picture.
struct Libpng {
    decltype(&::png_create_write_struct) png_create_write_struct = nullptr;
    decltype(&::png_create_info_struct) png_create_info_struct = nullptr;
    decltype(&::png_destroy_write_struct) png_destroy_write_struct = nullptr;
    decltype(&::png_set_write_fn) png_set_write_fn = nullptr;
    decltype(&::png_get_io_ptr) png_get_io_ptr = nullptr;
    decltype(&::png_get_error_ptr) png_get_error_ptr = nullptr;
    decltype(&::png_longjmp) png_longjmp = nullptr;
    decltype(&::png_set_longjmp_fn) png_set_longjmp_fn = nullptr;
    decltype(&::png_set_IHDR) png_set_IHDR = nullptr;
    decltype(&::png_set_PLTE) png_set_PLTE = nullptr;
    decltype(&::png_write_info) png_write_info = nullptr;
    decltype(&::png_set_packing) png_set_packing = nullptr;
    decltype(&::png_write_row) png_write_row = nullptr;
    decltype(&::png_write_end) png_write_end = nullptr;
    std::string error;  // why it could not be loaded; empty when it was
};

// One function of the library into f; false, with error set, where it has none.
template <typename Function>
bool find(void* library, Function& f, const char* name, std::string& error) {
    f = reinterpret_cast<Function>(dlsym(library, name));
    if (!f) error = std::string("libpng has no ") + name;
    return f != nullptr;
}

const Libpng& libpng() {
    static const Libpng loaded = [] {
        Libpng l;
        // (the soname of the headers this was built with, libpng16.so.16: the same ABI)
        const std::string name =
            "libpng" + std::to_string(PNG_LIBPNG_VER_DLLNUM) + ".so." + std::to_string(PNG_LIBPNG_VER_SONUM);
        void* const library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            l.error = why ? why : "cannot load " + name;
            return l;
        }
        std::string& e = l.error;
        find(library, l.png_create_write_struct, "png_create_write_struct", e) &&
            find(library, l.png_create_info_struct, "png_create_info_struct", e) &&
            find(library, l.png_destroy_write_struct, "png_destroy_write_struct", e) &&
            find(library, l.png_set_write_fn, "png_set_write_fn", e) &&
            find(library, l.png_get_io_ptr, "png_get_io_ptr", e) &&
            find(library, l.png_get_error_ptr, "png_get_error_ptr", e) &&
            find(library, l.png_longjmp, "png_longjmp", e) &&
            find(library, l.png_set_longjmp_fn, "png_set_longjmp_fn", e) &&
            find(library, l.png_set_IHDR, "png_set_IHDR", e) && find(library, l.png_set_PLTE, "png_set_PLTE", e) &&
            find(library, l.png_write_info, "png_write_info", e) &&
            find(library, l.png_set_packing, "png_set_packing", e) &&
            find(library, l.png_write_row, "png_write_row", e) && find(library, l.png_write_end, "png_write_end", e);
        return l;
    }();
    return loaded;
}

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
    const Libpng& lib = libpng();
    auto* target = static_cast<Target*>(lib.png_get_io_ptr(png));
    target->buffer.append(reinterpret_cast<const char*>(data), n);
    if (target->buffer.size() >= (1u << 20)) target->flush();
}

void flushBytes(png_structp) {}

void onError(png_structp png, png_const_charp message) {
    const Libpng& lib = libpng();
    static_cast<Target*>(lib.png_get_error_ptr(png))->error = message;
    lib.png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Everything libpng may jump out of, with nothing in it that needs destroying.
bool encode(const Libpng& lib, png_structp png, png_infop info, const Picture& picture, png_bytep row) {
    if (setjmp(*lib.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) return false;  // (png_jmpbuf)
    const auto width = static_cast<png_uint_32>(picture.width());
    const auto height = static_cast<png_uint_32>(picture.height());
    lib.png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[kPicturePalette.size()];
    for (std::size_t i = 0; i < kPicturePalette.size(); ++i)
        palette[i] = {static_cast<png_byte>(kPicturePalette[i] >> 16), static_cast<png_byte>(kPicturePalette[i] >> 8),
                      static_cast<png_byte>(kPicturePalette[i])};
    lib.png_set_PLTE(png, info, palette, static_cast<int>(kPicturePalette.size()));
    lib.png_write_info(png, info);
    lib.png_set_packing(png);
    for (png_uint_32 y = 0; y < height; ++y) {
        picture.row(static_cast<int>(y), 0, static_cast<int>(width), row);
        lib.png_write_row(png, row);
    }
    lib.png_write_end(png, info);
    return true;
}

}  // namespace

bool writePng(const Picture& picture, Sink& sink, Message& error) {
    const Libpng& lib = libpng();
    if (!lib.error.empty()) {
        error = Message("png.libpng", {{"text", lib.error}});
        return false;
    }
    Target target{&sink, {}, {}};
    png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, onError, onWarning);
    png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
    if (!info) {
        lib.png_destroy_write_struct(&png, nullptr);
        error = Message("png.libpng", {{"text", std::string("cannot start libpng")}});
        return false;
    }
    lib.png_set_write_fn(png, &target, writeBytes, flushBytes);
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width()));
    const bool ok = encode(lib, png, info, picture, row.data());
    lib.png_destroy_write_struct(&png, &info);
    if (!ok) {
        error = Message("png.libpng", {{"text", target.error}});
        return false;
    }
    target.flush();
    return true;
}

}  // namespace sumpleks
