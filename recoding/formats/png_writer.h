// A picture of the machine's screen as a PNG file: through libpng where the
// build has it (png_libpng.cpp), else our own stored form (png_own.cpp).
#pragma once

#include <string>

#include "formats/formats.h"
#include "screen/screen.h"

namespace sumpleks {

// Writes picture to sink as a PNG (an indexed image in the picture's palette).
// False, with error set, when libpng fails.
bool writePng(const Picture& picture, Sink& sink, Message& error);

}  // namespace sumpleks
