// Code page 936 on Windows: the platform's own conversions, with their default rules (best fit on
// the way into the code page, the code page's default character "?" for what has no mapping).
// The ICU layer of the other systems (codepage.cpp) reproduces these; both are checked against
// the same published table.

#include "platform/text/codepage.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <limits>

#include "platform/error.h"
#include "platform/text/ascii.h"

namespace p2q {
namespace {

constexpr UINT kCp936 = 936;

int LengthOf(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max() / 4)) {
        throw Error(ErrorKind::Invalid, "text too long to convert (" + std::to_string(size) + " bytes)");
    }
    return static_cast<int>(size);
}

[[noreturn]] void Fail(const char* what) {
    throw Error(ErrorKind::Invalid, std::string(what) + " failed (Windows error " + std::to_string(GetLastError()) + ")");
}

// Bytes of `codePage` to UTF-16. Without MB_ERR_INVALID_CHARS the platform never refuses: what is
// not valid in the code page becomes its default character.
std::u16string WideFrom(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::u16string();
    const int size = LengthOf(bytes.size());
    std::u16string result(bytes.size(), u'\0');  // one unit per byte at most
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(result.data()),
                                           static_cast<int>(result.size()));
    if (length <= 0) Fail("MultiByteToWideChar");
    result.resize(static_cast<std::size_t>(length));
    return result;
}

// UTF-16 to bytes of `codePage`; for code page 936 with the platform's best fit and default
// character, as a call with no flags gives them.
std::string BytesFrom(UINT codePage, std::u16string_view wide) {
    if (wide.empty()) return std::string();
    const int size = LengthOf(wide.size());
    std::string result(wide.size() * 3, '\0');  // three bytes a unit at most (UTF-8)
    const int length = WideCharToMultiByte(codePage, 0, reinterpret_cast<const wchar_t*>(wide.data()), size,
                                           result.data(), static_cast<int>(result.size()), nullptr, nullptr);
    if (length <= 0) Fail("WideCharToMultiByte");
    result.resize(static_cast<std::size_t>(length));
    return result;
}

}  // namespace

std::u16string Utf16FromCp936(std::string_view cp936) {
    if (IsAscii(cp936)) return std::u16string(cp936.begin(), cp936.end());
    return WideFrom(kCp936, cp936);
}

std::string Cp936FromUtf16(std::u16string_view utf16) {
    if (IsAscii(utf16)) return std::string(utf16.begin(), utf16.end());
    return BytesFrom(kCp936, utf16);
}

std::string Utf8FromCp936(std::string_view cp936) {
    if (IsAscii(cp936)) return std::string(cp936);
    return BytesFrom(CP_UTF8, WideFrom(kCp936, cp936));
}

void Utf8FromCp936(std::string_view cp936, std::string& utf8) {
    if (IsAscii(cp936)) {
        utf8.assign(cp936);
        return;
    }
    utf8 = Utf8FromCp936(cp936);
}

std::string Cp936FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return BytesFrom(kCp936, WideFrom(CP_UTF8, utf8));
}

}  // namespace p2q
