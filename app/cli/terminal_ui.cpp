#include "app/cli/terminal_ui.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/text/codepage.h"

namespace p2q {
namespace {

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    if (gStopSignal != 0) {
        // A second signal while the first is being handled: at once, as without a handler.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    gStopSignal = signal;
}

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

namespace p2q {

void CatchStopSignals() {
#ifdef _WIN32
    // Ctrl+C in the console arrives as SIGINT; Windows has no hang-up signal.
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, OnStopSignal);
#else
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#endif
}

int StopSignal() { return gStopSignal; }

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
        case SIGHUP: return "SIGHUP";
#endif
        default: return "signal " + std::to_string(signal);
    }
}

void EndBySignal(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);  // not reached: the signal ends the process
}

void StopSignalPump::ProcessMessages() {
    if (const int signal = gStopSignal) throw StopRequested(SignalName(signal));
}

}  // namespace p2q
