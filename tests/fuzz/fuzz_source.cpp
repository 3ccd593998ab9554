// The source reader of --source takes text nobody has checked: any bytes, as
// assembler or C, in any input encoding, read in pieces of any size, give what
// they give read whole, and every byte outside the literals comes out as it
// went in (or the run ends in a clean error).
// Input: a settings byte (bits 0-1 the encoding, 2 C, 3 --strict, 4-6 the
// assembler, 7 --literals all), a byte choosing the piece sizes, then the source.
#include <cstdlib>
#include <string>
#include <vector>

#include "pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sumpleks;
    if (size < 2) return 0;
    Settings settings;
    static const Encoding encodings[] = {Encoding::Utf8, Encoding::Windows1251, Encoding::Cp866, Encoding::Koi8r};
    settings.from = encodings[data[0] % 4];
    settings.source = data[0] & 4 ? Language::C : Language::Asm;
    settings.strict = data[0] & 8;
    settings.assembler = static_cast<Assembler>((data[0] >> 4) % 7);
    settings.allLiterals = data[0] & 0x80;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<SourceRecoder::Span> spans;
    const support::Outcome whole = support::convert(settings, text, 0, 4096, &spans);
    if (!whole.same(support::convert(settings, text, 1 + data[1]))) std::abort();
    if (!whole.ok) return 0;
    // Between the literals, input and output are the same bytes.
    std::uint64_t in = 0, out = 0;
    const auto same = [&](std::uint64_t inEnd, std::uint64_t outEnd) {
        if (inEnd - in != outEnd - out || text.compare(in, inEnd - in, whole.output, out, outEnd - out) != 0)
            std::abort();
    };
    for (const SourceRecoder::Span& span : spans) {
        if (span.in < in || span.out < out) std::abort();
        same(span.in, span.out);
        in = span.in + span.inSize;
        out = span.out + span.outSize;
    }
    same(text.size(), whole.output.size());
    return 0;
}
