#pragma once
// The progress window of long imports, in Win32: a small always-on-top window with a caption, a
// line of text and a bar. ShowProgress opens it, moves it on while letting the user interface
// work, and closes it; at most one exists at a time (PubProgress).
//
//   name          control       text, and what it does
//   ------------  ------------  ----------------------------------------------------------------
//   Label1        static        "正在处理"
//   LabelText     static        "....", then the text of each step
//   Label3        static        "工作进度"
//   ProgressBar1  progress bar  the position of the import
//   BitBtn1       button        "取 消": the cancel button (Esc); hidden whenever ShowProgress opens the window

#include <windows.h>

#include <chrono>
#include <string>

namespace p2q::win32 {

class TPubProgress {
public:
    TPubProgress();
    ~TPubProgress();
    TPubProgress(const TPubProgress&) = delete;
    TPubProgress& operator=(const TPubProgress&) = delete;

    HWND Handle = nullptr;
    HWND Label1 = nullptr;
    HWND LabelText = nullptr;
    HWND Label3 = nullptr;
    HWND ProgressBar1 = nullptr;
    HWND BitBtn1 = nullptr;

    // 1 once the user closed the window or pressed its cancel button, 0 before.
    int Cancelled = 0;
    // The bar's range as the imports set it (maximum minus base, 0 when not above 0).
    int Range = 0;

    void BitBtn1Click() { Cancelled = 1; }

    // The longest the label and bar wait before showing a step: at most 25 times a second,
    // however many steps an import reports.
    static constexpr std::chrono::milliseconds kShowInterval{40};
    // Holds what a step asks to show (the label, and the bar's value or -1 to leave it) and shows
    // it when the last showing is old enough.
    void Hold(const std::string& label, int value);
    // Shows what the steps held, if anything.
    void ShowHeld();
    // Starts a new pass: the next step is shown at once.
    void Restart();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle_(UINT message, WPARAM wParam, LPARAM lParam);

    HFONT font_ = nullptr;
    std::string heldLabel_;
    std::string shownLabel_;
    int heldValue_ = -1;
    bool held_ = false;
    std::chrono::steady_clock::time_point shownAt_{};
};

// The one progress window, or null.
extern TPubProgress* PubProgress;

// Opens (mode 1), steps (mode 2) or closes (mode 4) the progress window. Step and close without a
// window return false and do nothing; a step after the user closed the window returns false and
// changes nothing shown. Texts are system texts.
bool ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                  int position, int mode);

}  // namespace p2q::win32
