#pragma once
// Code page 936 (the system's text) to and from UTF-8 and UTF-16, as the Windows calls convert by
// default: the private-use area (0xAA 0xD0 is U+E02F), 0x80 is the euro sign, best-fit
// substitutes on the way into the code page (U+00B2 becomes "2"), "?" for what has no mapping.
// No character is ever dropped silently: an invalid byte sequence becomes "?" on the way out of
// the code page and an unmappable character "?" on the way in, as the code page's default
// characters say.

#include <string>
#include <string_view>

namespace p2q {

// The text in the other encoding. Throws Error(Io) when the code page's converter cannot be had
// (ICU's data is missing), Error(Invalid) when ICU cannot convert; neither happens for any text.
std::string Utf8FromCp936(std::string_view cp936);
// The same into `utf8` (which `cp936` must not view), whose room is reused.
void Utf8FromCp936(std::string_view cp936, std::string& utf8);
std::string Cp936FromUtf8(std::string_view utf8);
std::u16string Utf16FromCp936(std::string_view cp936);
std::string Cp936FromUtf16(std::u16string_view utf16);

// A source literal (UTF-8) as a system text: "说明"_cp. Converts on every use; keep hot-loop
// constants in a static.
inline std::string operator""_cp(const char* utf8, std::size_t length) {
    return Cp936FromUtf8(std::string_view(utf8, length));
}

// Whether the byte at `index` starts a two-byte character of code page 936.
inline bool IsCp936LeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace p2q
