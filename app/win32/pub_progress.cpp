/*
 * Shows the progress of a long task in a small always-on-top window, driven step by step from the
 * working code. ShowProgress passes functions that open, step and close the window to a mode
 * dispatcher, and the one current window is shared through PubProgress. A step handles waiting
 * messages first, then stores its label and bar value, which are painted only when the display
 * interval has passed. Closing the window by hand merely sets Cancelled, and later steps answer
 * false.
 */
#include "app/win32/pub_progress.h"

#include <commctrl.h>

#include <algorithm>

#include "app/progress_modes.h"
#include "app/win32/form_main_ids.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui.h"
#include "platform/text/codepage.h"
#include "platform/ui/ui.h"

namespace p2q::win32 {

// Null while no window exists: OpenProgress creates the object when needed, and CloseProgress
// deletes it and clears the pointer.
TPubProgress* PubProgress = nullptr;

namespace {

// Design units, passed through Scaled before use. The client height has room for the cancel
// button, whose bottom edge is at 49 + 21 = 70.
constexpr int kClientWidth = 376;
constexpr int kClientHeight = 74;
constexpr int kOpenedOuterHeight = 80;

// The height of the designed labels: one line of the window's font.
constexpr int kLabelHeight = 12;

// The class stays registered for the life of the process, so the flag keeps later windows from
// registering the name again.
void RegisterProgressClass(WNDPROC procedure) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Win32 takes a system colour index plus one in place of a brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kPubProgressClass;
    RegisterClassExW(&windowClass);
    registered = true;
}

// Position and size are in design units and scaled here. For a child window the menu argument
// carries the control identifier, which comes back in WM_COMMAND.
HWND Child(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style, int left,
           int top, int width, int height, int id, HFONT font) {
    HWND child = CreateWindowExW(0, windowClass, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                                 Scaled(left), Scaled(top), Scaled(width), Scaled(height), parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// Width of `text` in the window's font, for a label that is as wide as its text.
int TextWidth(HWND label, const std::wstring& text) {
    HDC dc = GetDC(label);
    // A fresh device context has the system font selected, which would give the wrong width; the
    // old font goes back before the release.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return size.cx;
}

void SetLabel(HWND label, const std::string& text) {
    const std::wstring wide = Wide(text);
    RECT place;
    GetWindowRect(label, &place);
    MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&place), 2);
    // The measured width and the current height are already in pixels, so neither is scaled again.
    // Empty text still gets a width of 1.
    SetWindowPos(label, nullptr, 0, 0, std::max(1, TextWidth(label, wide)), place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(label, wide.c_str());
    // Paints at once instead of waiting for the message loop to get round to it.
    UpdateWindow(label);
}

void OpenProgress(const std::string& caption, int range) {
    if (!PubProgress) PubProgress = new TPubProgress();
    TPubProgress& window = *PubProgress;
    SetWindowTextSystem(window.Handle, caption);
    // While the button is hidden, Handle_ ignores IDCANCEL, so Esc does nothing either.
    ShowWindow(window.BitBtn1, SW_HIDE);
    window.Range = range;
    SendMessageW(window.ProgressBar1, PBM_SETRANGE32, 0, range);
    SendMessageW(window.ProgressBar1, PBM_SETPOS, 0, 0);
    window.Restart();
    // The outer height cuts off the row of the cancel button; the window is centred on the screen.
    RECT outer;
    GetWindowRect(window.Handle, &outer);
    const int width = outer.right - outer.left;
    const int height = Scaled(kOpenedOuterHeight);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(window.Handle, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE);
    // Shows the window without activating it, so the keyboard focus stays where it was.
    ShowWindow(window.Handle, SW_SHOWNA);
    UpdateWindow(window.Handle);
}

// A step is cheap: the waiting messages are handled every few milliseconds (they keep both windows
// painted and answering, and let the user close this one), and the label and bar are shown at
// most 25 times a second.
bool StepProgress(const std::string& label, int base, int position) {
    // Runs before the checks below, so a close handled here already stops this same step.
    PumpWaitingMessagesWhenDue();
    if (!PubProgress) return false;
    TPubProgress& window = *PubProgress;
    if (window.Cancelled == 1) return false;
    const bool moves = position != 0 && window.Range > 0;
    // With base 100 and range 50, position 130 sets the bar to 30 and 170 is held at 50. Position
    // 0 or a range not above zero passes -1, which changes the label only.
    window.Hold(label, moves ? std::clamp(position - base, 0, window.Range) : -1);
    return true;
}

// The pass ends: its last step is shown before the window goes.
void CloseProgress() {
    PubProgress->ShowHeld();
    delete PubProgress;
    PubProgress = nullptr;
}

}  // namespace

TPubProgress::TPubProgress() {
    RegisterProgressClass(&TPubProgress::WindowProc);
    static const wchar_t* const faces[] = {L"SimSun", L"宋体", L"Microsoft YaHei", nullptr};
    font_ = ChineseFont(12, faces);
    // No border icons: a caption only. Always on top; the size set is that of the client area.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    const DWORD extended = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
    RECT outer{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
    AdjustWindowRectEx(&outer, style, FALSE, extended);
    // Passes the object to WindowProc through the creation parameter. Messages sent during
    // creation get default handling, because Handle is assigned only after this call returns.
    Handle = CreateWindowExW(extended, kPubProgressClass, L"", style, CW_USEDEFAULT, CW_USEDEFAULT,
                             outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), this);
    SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    Label1 = Child(Handle, L"STATIC", "正在处理"_cp, SS_LEFT | SS_NOPREFIX, 18, 8, 48, kLabelHeight, 1,
                   font_);
    LabelText = Child(Handle, L"STATIC", "....", SS_LEFT | SS_NOPREFIX, 74, 8, 1, kLabelHeight, 2, font_);
    // The label was created one unit wide; this widens it to its text.
    SetLabel(LabelText, "....");
    Label3 = Child(Handle, L"STATIC", "工作进度"_cp, SS_LEFT | SS_NOPREFIX, 18, 28, 48, kLabelHeight, 3,
                   font_);
    ProgressBar1 = Child(Handle, PROGRESS_CLASSW, "", 0, 72, 28, 286, 12, 4, font_);
    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
    BitBtn1 = Child(Handle, L"BUTTON", "取 消"_cp, BS_PUSHBUTTON | WS_TABSTOP, 157, 49, 70, 21, IDCANCEL,
                    font_);
    AddDialogWindow(Handle);
}

TPubProgress::~TPubProgress() {
    // Order matters: the handle leaves the dialog list while it is still valid, and the font is
    // deleted only after the controls using it are gone.
    RemoveDialogWindow(Handle);
    if (IsWindow(Handle)) DestroyWindow(Handle);
    DeleteObject(font_);
}

// Later steps overwrite earlier ones that were not yet shown. A negative value keeps the waiting
// one: 10 followed by -1 within the interval shows the newer label with the bar at 10.
void TPubProgress::Hold(const std::string& label, int value) {
    heldLabel_ = label;
    if (value >= 0) heldValue_ = value;
    held_ = true;
    if (std::chrono::steady_clock::now() - shownAt_ >= kShowInterval) ShowHeld();
}

void TPubProgress::ShowHeld() {
    if (!held_) return;
    held_ = false;
    shownAt_ = std::chrono::steady_clock::now();
    // Resizing and repainting the label is skipped when its text has not changed.
    if (heldLabel_ != shownLabel_) {
        SetLabel(LabelText, heldLabel_);
        shownLabel_ = heldLabel_;
    }
    if (heldValue_ >= 0) {
        SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(heldValue_), 0);
        UpdateWindow(ProgressBar1);
    }
    // Marks the value as used, so a following step with a label only leaves the bar alone.
    heldValue_ = -1;
}

// Drops any step still waiting from before, which would otherwise overwrite the reset bar. The
// zero time lies far back, so the first new step is shown without delay.
void TPubProgress::Restart() {
    held_ = false;
    heldValue_ = -1;
    shownAt_ = {};
    PumpNextTime();
}

LRESULT CALLBACK TPubProgress::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object pointer is stored with the window here; messages arriving earlier find null and
    // go to the default procedure.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TPubProgress*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->Handle == window) return self->Handle_(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TPubProgress::Handle_(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // The cancel button, and Esc while it is shown.
            if (LOWORD(wParam) == IDCANCEL && IsWindowVisible(BitBtn1)) BitBtn1Click();
            return 0;
        case WM_CLOSE:
            // Closing only hides the window: it stays the current one until the import closes it.
            Cancelled = 1;
            // Returning 0 afterwards keeps the default procedure from destroying the window.
            ShowWindow(Handle, SW_HIDE);
            return 0;
        default:
            return DefWindowProcW(Handle, message, wParam, lParam);
    }
}

bool ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                  int position, int mode) {
    return ShowProgressByMode(caption, label, base, maximum, position, mode, PubProgress != nullptr, OpenProgress,
                              StepProgress, CloseProgress);
}

}  // namespace p2q::win32
