#pragma once
// The seams of the core implemented with Win32: message boxes owned by the main window, the
// progress window, and the thread's message queue as the message pump. Also what both windows of
// this face share: their font, the scale of the designed pixel layout, the message pumping.

#include <windows.h>

#include <chrono>
#include <string>

#include "platform/ui/ui.h"

namespace p2q::win32 {

// The designed layout is in pixels at 96 dots per inch; on a screen of another density it is
// scaled as the system would scale it.
int Scaled(int designed);

// A font of `pixelHeight` designed pixels that shows Chinese: the first of `faces` (a list ending
// in null) that the system has, else what the system's font mapper gives for the Chinese character
// set, else the system's default GUI font. Never null; owned by the caller unless it is the stock
// font (DeleteObject ignores stock objects).
HFONT ChineseFont(int pixelHeight, const wchar_t* const* faces);

// Windows whose keyboard navigation (Tab, Esc) the message pumping handles as a dialog's.
void AddDialogWindow(HWND window);
void RemoveDialogWindow(HWND window);

// Handles every waiting message of this thread, keyboard navigation included. A WM_QUIT is put
// back for the message loop.
void PumpWaitingMessages();

// PumpWaitingMessages at most every few milliseconds: the imports report steps by the hundred
// thousand, and each costs only a clock reading until the next turn is due.
void PumpWaitingMessagesWhenDue();
// The next PumpWaitingMessagesWhenDue pumps, whenever the last did.
void PumpNextTime();

// The window that owns the message boxes: the main window once it exists.
void SetMessageOwner(HWND owner);

// MessageBoxW with system texts.
int MessageBoxSystem(HWND owner, const std::string& text, const std::string& caption, UINT style);

class Win32MessageSink : public MessageSink {
public:
    void InformationBox(const std::string& text, const std::string& caption) override;
    void PlainMessage(const std::string& text) override;
    void ErrorMessage(const std::string& text) override;
};

class Win32ProgressSink : public ProgressSink {
public:
    void ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                      int position, int mode) override;
};

class Win32MessagePump : public MessagePump {
public:
    void ProcessMessages() override;
};

}  // namespace p2q::win32
