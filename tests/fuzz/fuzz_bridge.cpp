// The window's recoding of Unicode text: any UTF-16, lone surrogates included,
// keeps its length, and every character with a Windows-1251 form goes through
// decodesym(); every other one stays as it is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    const std::u16string out = sumpleks::recodeUtf16(text);
    if (out.size() != text.size()) std::abort();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The Windows-1251 byte found the slow way, from the code page table itself.
        int byte = -1;
        for (int b = 0; b < 256; ++b)
            if (sumpleks::kCp1251ToUnicode[static_cast<std::size_t>(b)] == text[i]) byte = b;
        const char16_t expected =
            byte < 0 ? text[i]
                     : sumpleks::kCp1251ToUnicode[sumpleks::decodesym(static_cast<sumpleks::Character>(byte))];
        if (out[i] != expected) std::abort();
    }
    return 0;
}
