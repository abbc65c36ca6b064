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

class NoPump : public MessagePump {
public:
    void ProcessMessages() override {}
};

}  // namespace p2q
