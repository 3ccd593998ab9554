// A picture of the machine's screen as a PNG file, written with libpng.
#pragma once

#include <string>

#include "formats.h"
#include "screen.h"

namespace sumpleks::cli {

// Writes picture to sink as a PNG (an indexed image in the picture's palette).
// False, with error set, when libpng fails.
bool writePng(const Picture& picture, Sink& sink, std::string& error);

}  // namespace sumpleks::cli
