#pragma once
// Whether a text is plain ASCII: such a text is the same in every code page, so the conversions
// pass it through without asking the platform.

#include <string_view>

namespace p2q {

inline bool IsAscii(std::string_view text) {
    for (const unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

inline bool IsAscii(std::u16string_view text) {
    for (const char16_t c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace p2q
