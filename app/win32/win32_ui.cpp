/*
 * Shows the core's messages and progress in Win32 and keeps the windows answering while an import
 * runs in the same thread. The sinks turn system texts into wide calls, with message boxes owned
 * by the window last given to SetMessageOwner. The import's ProcessMessages calls reach the
 * message queue through a time check, so most of the state here is the time of the last pumping
 * and the list of dialog windows. None of it is locked: it belongs to the user interface thread.
 */
#include "app/win32/win32_ui.h"

#include <algorithm>
#include <vector>

#include "app/form_main_common.h"
#include "app/win32/pub_progress.h"
#include "app/win32/win32_text.h"

namespace p2q::win32 {

namespace {

std::vector<HWND>& DialogWindows() {
    static std::vector<HWND> windows;
    return windows;
}

HWND& MessageOwner() {
    static HWND owner = nullptr;
    return owner;
}

using Clock = std::chrono::steady_clock;
constexpr auto kPumpInterval = std::chrono::milliseconds(8);
// The zero time point lies far enough in the past that the first check finds a pumping due.
Clock::time_point lastPump{};

int ScreenDpi() {
    // Read once and kept, so a density change while the program runs does not alter the scale.
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

// The face and character set that the font mapper chose for `font`.
bool FontIs(HFONT font, const wchar_t* face, bool* chinese) {
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HGDIOBJ old = SelectObject(screen, font);
    wchar_t chosen[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, chosen);
    *chinese = GetTextCharset(screen) == GB2312_CHARSET;
    // The font must leave the device context before the caller may delete it.
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return lstrcmpiW(chosen, face) == 0;
}

HFONT MakeFont(int pixelHeight, const wchar_t* face) {
    // A negative height asks for the height of the characters, not of the line cell.
    return CreateFontW(-Scaled(pixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

}  // namespace

// MulDiv rounds to the nearest: 15 designed pixels at 120 dots per inch give 18.75, so 19.
int Scaled(int designed) { return MulDiv(designed, ScreenDpi(), 96); }

HFONT ChineseFont(int pixelHeight, const wchar_t* const* faces) {
    HFONT mapped = nullptr;
    for (const wchar_t* const* face = faces; *face; ++face) {
        HFONT font = MakeFont(pixelHeight, *face);
        if (!font) continue;
        bool chinese = false;
        if (FontIs(font, *face, &chinese)) {
            // The substitute kept from an earlier face is no longer needed, and the caller only
            // learns of one font.
            if (mapped) DeleteObject(mapped);
            return font;
        }
        // Not this face, but one that the mapper found for the Chinese character set: kept in case
        // no face of the list is there (under Wine, a linked or substituted font).
        if (chinese && !mapped) {
            mapped = font;
        } else {
            DeleteObject(font);
        }
    }
    if (mapped) return mapped;
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void AddDialogWindow(HWND window) { DialogWindows().push_back(window); }

void RemoveDialogWindow(HWND window) {
    auto& windows = DialogWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

void PumpWaitingMessages() {
    // Set before the messages are handled, so a handler that asks again within the interval does
    // not pump inside this pumping.
    lastPump = Clock::now();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Returns at once, as going on would fetch the reposted WM_QUIT again without end.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        bool handled = false;
        for (HWND window : DialogWindows()) {
            if (IsWindow(window) && (message.hwnd == window || IsChild(window, message.hwnd)) &&
                IsDialogMessageW(window, &message)) {
                handled = true;
                // IsDialogMessageW may run a window procedure that changes the list, so the loop
                // must not go on after it.
                break;
            }
        }
        if (handled) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void PumpWaitingMessagesWhenDue() {
    if (Clock::now() - lastPump >= kPumpInterval) PumpWaitingMessages();
}

void PumpNextTime() { lastPump = Clock::time_point{}; }

void SetMessageOwner(HWND owner) { MessageOwner() = owner; }

int MessageBoxSystem(HWND owner, const std::string& text, const std::string& caption, UINT style) {
    // Both wide texts are temporaries that live until the call returns, which is when the user has
    // answered.
    return MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), style);
}

void Win32MessageSink::InformationBox(const std::string& text, const std::string& caption) {
    MessageBoxSystem(MessageOwner(), text, caption, MB_OK | MB_ICONINFORMATION);
}

// The plain message dialog belongs to the application: it carries the application's title.
void Win32MessageSink::PlainMessage(const std::string& text) {
    MessageBoxSystem(MessageOwner(), text, ApplicationTitleText(), MB_OK);
}

void Win32MessageSink::ErrorMessage(const std::string& text) {
    MessageBoxSystem(MessageOwner(), text, ApplicationTitleText(), MB_OK | MB_ICONERROR);
}

// The window's answer (no window, or closed by the user) changes nothing for the import.
void Win32ProgressSink::ShowProgress(const std::string& caption, const std::string& label, int base,
                                     int maximum, int position, int mode) {
    // The qualifier is needed: the bare name would find this method and call it without end.
    win32::ShowProgress(caption, label, base, maximum, position, mode);
}

void Win32MessagePump::ProcessMessages() { PumpWaitingMessagesWhenDue(); }

}  // namespace p2q::win32
