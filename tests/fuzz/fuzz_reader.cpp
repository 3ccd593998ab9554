// The command-line reader: any bytes, in any input encoding and output format,
// read in pieces of random sizes give exactly what they give read whole (the
// same output, messages and outcome), or the same clean error.
// Input: a settings byte, a byte choosing the piece sizes, then the text.
#include <cstdlib>

#include "pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sumpleks;
    if (size < 2) return 0;
    Settings settings;
    const unsigned pick = data[0];
    static const Encoding encodings[] = {Encoding::Utf8,    Encoding::Windows1251, Encoding::Cp866, Encoding::Koi8r,
                                         Encoding::Machine, Encoding::Utf8,        Encoding::Utf16};
    settings.from = encodings[pick % 7];
    settings.format.decode = pick % 7 == 4 || pick % 7 == 5;
    settings.format.format = static_cast<Format>((pick / 7) % 5);
    settings.format.eol = static_cast<Eol>((pick / 35) % 4);
    settings.format.zero = pick & 0x80;
    settings.format.zeroEach = !settings.format.zero && (data[1] & 0x80);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const support::Outcome whole = support::convert(settings, text, 0);
    const support::Outcome pieces = support::convert(settings, text, 1 + data[1]);
    if (!whole.same(pieces)) std::abort();
    return 0;
}
