#pragma once
// System texts (code page 936) to and from the UTF-16 of the wide Win32 calls, through the
// platform's conversion layer: the one crossing point of the Win32 window.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/text/codepage.h"

namespace p2q::win32 {

inline std::wstring Wide(std::string_view systemText) {
    const std::u16string utf16 = Utf16FromCp936(systemText);
    return std::wstring(utf16.begin(), utf16.end());
}

inline std::string SystemFromWide(std::wstring_view wide) {
    return Cp936FromUtf16(std::u16string(wide.begin(), wide.end()));
}

// A window's text as a system text.
inline std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return SystemFromWide(text);
}

inline void SetWindowTextSystem(HWND window, std::string_view systemText) {
    SetWindowTextW(window, Wide(systemText).c_str());
}

}  // namespace p2q::win32
