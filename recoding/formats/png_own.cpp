// Without libpng (the Windows build), pictures are written by our own writer.
#include "formats/png_stored.h"
#include "formats/png_writer.h"

namespace sumpleks {

bool writePng(const Picture& picture, Sink& sink, Message&) {
    writeStoredPng(picture, sink);
    return true;
}

}  // namespace sumpleks
