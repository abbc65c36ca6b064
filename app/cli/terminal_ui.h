#pragma once
// The command line's face of the seams: messages on standard error in UTF-8, and a progress bar on
// standard error when it is a terminal.

#include <cstdio>
#include <string>

#include "platform/ui/ui.h"

namespace p2q {

class TerminalMessages : public MessageSink {
public:
    void InformationBox(const std::string& text, const std::string& caption) override;
    void PlainMessage(const std::string& text) override;
    void ErrorMessage(const std::string& text) override;
};

// Keeps the progress window's rules (range, position minus base, nothing without a window) and draws
// it as one line that rewrites itself; draws nothing when standard error is not a terminal.
class TerminalProgress : public ProgressSink {
public:
    TerminalProgress();
    void ShowProgress(const std::string& caption, const std::string& label, int base, int maximum, int position,
                      int mode) override;

private:
    void Draw();

    bool terminal_ = false;
    bool open_ = false;
    std::string caption_;
    int range_ = 0;
    int value_ = 0;
    int drawnPercent_ = -1;
};

// SIGINT, SIGTERM and SIGHUP stop a running import: the first is noted, and the next turn of the
// message pump throws StopRequested, so that the import unwinds and the command cleans up as after
// a failure; a second such signal ends the process at once (what it leaves, a later run removes).
void CatchStopSignals();
// The first of those signals received, or 0.
int StopSignal();
// "SIGINT", "SIGTERM", "SIGHUP", or the number.
std::string SignalName(int signal);
// Ends the process by `signal`, as if it had not been caught, so that the caller sees the usual
// status for it.
[[noreturn]] void EndBySignal(int signal);

// The command line has no window whose messages need handling; its pump only brings a stop signal in.
class StopSignalPump : public MessagePump {
public:
    void ProcessMessages() override;
};

}  // namespace p2q
