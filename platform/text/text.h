#pragma once
// Small helpers on system texts (code page 936 byte strings; lengths and positions count bytes).

#include <string>
#include <string_view>

namespace p2q {

// The material separator: the code-page-936 character 0xAA 0xD0 (U+E02F). It separates the fields
// of material lines and of formula lines.
inline constexpr std::string_view kMaterialSeparator = "\xAA\xD0";
// The same character as UTF-8, as the project database stores it.
inline constexpr std::string_view kMaterialSeparatorUtf8 = "\xEE\x80\xAF";

// The text without spaces and control characters (bytes up to 0x20) at both ends.
std::string Trim(std::string_view text);
// The same part of `text`, without a copy.
std::string_view TrimmedView(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Upper case of a system text: ASCII letters and every other character that Unicode gives an
// upper case that code page 936 can hold; the trail bytes of two-byte characters are left alone.
std::string AnsiUpperCase(std::string_view text);

// Case-insensitive equality of two system texts (letters folded as by AnsiUpperCase).
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace p2q
