#include "bridge.h"

namespace sumpleks {

void recodeUtf16(const char16_t* in, char16_t* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = recodeUnit(in[i]);
}

std::u16string recodeUtf16(std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    recodeUtf16(text.data(), out.data(), text.size());
    return out;
}

}  // namespace sumpleks
