#include "platform/text/text.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unicode/uchar.h>
#endif

#include "platform/text/ascii.h"
#include "platform/text/codepage.h"

namespace p2q {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The upper case of one UTF-16 unit: the platform's own on Windows, Unicode's simple one elsewhere.
char32_t UpperOf(char16_t unit) {
#ifdef _WIN32
    wchar_t single = static_cast<wchar_t>(unit);
    CharUpperBuffW(&single, 1);
    return static_cast<char32_t>(single);
#else
    return static_cast<char32_t>(u_toupper(unit));
#endif
}

// Whether upper-casing `text` changes nothing but its ASCII letters: it holds ASCII and two-byte
// characters outside the symbol rows 0xA1-0xA9 only (those rows hold every character of the code
// page that has a case: the full-width, Greek, Cyrillic, Pinyin and Roman-numeral letters).
bool FoldsAsAscii(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead < 0x81 || lead > 0xFE || (lead >= 0xA1 && lead <= 0xA9) || i + 1 == text.size()) return false;
        const auto trail = static_cast<unsigned char>(text[i + 1]);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFE) return false;
        i += 2;
    }
    return true;
}

char AsciiUpper(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

}  // namespace

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

std::string_view TrimmedView(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string TrimLeft(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    return std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(0, end));
}

std::string AnsiUpperCase(std::string_view text) {
    if (IsAscii(text)) {
        std::string result(text);
        for (char& c : result) c = AsciiUpper(static_cast<unsigned char>(c));
        return result;
    }
    // Letters beyond ASCII (full-width, Greek, Cyrillic) are folded through Unicode; a character
    // whose upper case the code page cannot hold keeps its own form.
    std::u16string wide = Utf16FromCp936(text);
    for (char16_t& unit : wide) {
        const char32_t upper = UpperOf(unit);
        if (upper <= 0xFFFF && upper != unit) {
            const std::u16string single(1, static_cast<char16_t>(upper));
            const std::string back = Cp936FromUtf16(single);
            if (back != "?") unit = static_cast<char16_t>(upper);
        }
    }
    return Cp936FromUtf16(wide);
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (FoldsAsAscii(a) && FoldsAsAscii(b)) {
        // Character by character: the same two-byte character, or ASCII the same but for case.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size();) {
            const auto c = static_cast<unsigned char>(a[i]);
            if (c < 0x80) {
                if (AsciiUpper(c) != AsciiUpper(static_cast<unsigned char>(b[i]))) return false;
                ++i;
            } else {
                if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
                i += 2;
            }
        }
        return true;
    }
    // Other texts (letters beyond ASCII) are compared folded.
    return AnsiUpperCase(a) == AnsiUpperCase(b);
}

}  // namespace p2q
