// Without libpng (the Windows build), pictures are written by our own writer.
#include "png_output.h"
#include "png_stored.h"

namespace sumpleks::cli {

bool writePng(const Picture& picture, Sink& sink, std::string&) {
    writeStoredPng(picture, sink);
    return true;
}

}  // namespace sumpleks::cli
