// A PNG writer of our own, for systems without libpng (the Windows build): the
// picture as two bits a pixel in its palette, in zlib's stored (uncompressed)
// blocks. Larger than libpng's files, read the same by every PNG reader; a Linux
// test reads its files with libpng and compares every pixel.
#pragma once

#include <string>

#include "formats/formats.h"
#include "screen/screen.h"

namespace sumpleks {

void writeStoredPng(const Picture& picture, Sink& sink);

}  // namespace sumpleks
