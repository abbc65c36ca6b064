#include "app/cli/terminal_ui.h"

#include <unistd.h>

#include "platform/text/codepage.h"

namespace p2q {
namespace {

void PrintLine(const std::string& text) {
    const std::string utf8 = Utf8FromCp936(text);
    // A message never runs on from a progress bar drawn on the same line.
    if (::isatty(STDERR_FILENO) == 1) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "%s\n", utf8.c_str());
}

}  // namespace

void TerminalMessages::InformationBox(const std::string& text, const std::string& caption) {
    // The completion message already begins with its caption; others get it in front.
    if (text.rfind(caption, 0) == 0) {
        PrintLine(text);
    } else {
        PrintLine(caption + ": " + text);
    }
}

void TerminalMessages::PlainMessage(const std::string& text) { PrintLine(text); }

void TerminalMessages::ErrorMessage(const std::string& text) { PrintLine("错误: "_cp + text); }

TerminalProgress::TerminalProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void TerminalProgress::ShowProgress(const std::string& caption, const std::string&, int base, int maximum,
                                    int position, int mode) {
    const int range = maximum - base > 0 ? maximum - base : 0;
    switch (mode) {
        case ProgressOpen:
            open_ = true;
            caption_ = caption;
            range_ = range;
            value_ = 0;
            drawnPercent_ = -1;
            Draw();
            return;
        case ProgressStep:
            if (!open_) return;
            if (position != 0) value_ = position - base;
            Draw();
            return;
        case ProgressClose:
            if (!open_) return;
            open_ = false;
            if (terminal_) std::fputs("\r\033[K", stderr);
            return;
        default:
            return;
    }
}

void TerminalProgress::Draw() {
    if (!terminal_) return;
    const int percent = range_ > 0 ? (value_ < 0 ? 0 : value_ > range_ ? 100 : static_cast<int>(100LL * value_ / range_)) : 0;
    if (percent == drawnPercent_) return;  // redraw only when the bar moves
    drawnPercent_ = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kWidth - filled), '-');
    std::fprintf(stderr, "\r%s [%s] %3d%%", Utf8FromCp936(caption_).c_str(), bar.c_str(), percent);
    std::fflush(stderr);
}

}  // namespace p2q
