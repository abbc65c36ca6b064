// Measures how the window answers while it imports: starts the window as the program does, picks the
// source file through the browse button (so the rule set is detected as for the user), fills the
// save path and project number, presses "导 入" and reports the longest wait of the event loop.
// Messages go to standard error instead of message boxes, so that nothing waits for a click.
//
// Usage: pkpm2quelo-responsiveness <source.tdb> <save folder> <project number> [清单|定额]
// Prints two lines on standard output, "choosing the source: longest event-loop gap ... ms ..." and
// "import: longest event-loop gap ... ms ... (job ... ms); import loop from ... ms to ... ms" (times
// from the click; the job is the click to the completion message);
// exit status 0 when the completion message was shown, 1 otherwise, 2 for wrong arguments.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <cstdio>

#include "app/gui/application.h"
#include "app/gui/form_main.h"
#include "app/gui/qt_text.h"
#include "app/gui/responsiveness_probe.h"
#include "platform/fs/fs.h"
#include "platform/fs/heap_pages.h"
#include "platform/text/codepage.h"

namespace {

using p2q::operator""_cp;

class StderrMessages : public p2q::MessageSink {
public:
    bool completed = false;
    void InformationBox(const std::string& text, const std::string& caption) override {
        completed = completed || text == "说明: 工程导入完成!"_cp;
        Print(caption + ": " + text);
    }
    void PlainMessage(const std::string& text) override { Print(text); }
    void ErrorMessage(const std::string& text) override { Print(text); }

private:
    static void Print(const std::string& text) {
        std::fprintf(stderr, "%s\n", p2q::Utf8FromCp936(text).c_str());
    }
};

// The progress window as the program has it, noting when the import loop opened and closed it: a
// long wait before the opening lies in the preparation, one between in the loop.
class TimedProgress : public p2q::ProgressSink {
public:
    QElapsedTimer clock;
    double openedAtMs = -1, closedAtMs = -1;
    void ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                      int position, int mode) override {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (mode == p2q::ProgressOpen && openedAtMs < 0) openedAtMs = now;
        if (mode == p2q::ProgressClose) closedAtMs = now;
        real_.ShowProgress(caption, label, base, maximum, position, mode);
    }

private:
    p2q::QtProgressSink real_;
};

}  // namespace

int main(int argc, char* argv[]) {
    p2q::GrowHeapInLargePages();
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s <source.tdb> <save folder> <project number> [清单|定额]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    p2q::PrepareApplication(application);
    StderrMessages messages;
    p2q::FormMainSeams seams = p2q::PlatformSeams();
    // Built beside the tests, not the programs: the rule libraries are those beside the programs.
    seams.executableFolder = p2q::JoinPath(p2q::Cp936FromUtf8(P2Q_PROGRAM_DIR), "");
    seams.runImport = p2q::SpdSLClick;
    seams.detectRuleSet = p2q::DetectRuleSet;
    const std::string source = p2q::Cp936FromUtf8(argv[1]);
    seams.pickFile = [source](const p2q::FileDialogRequest&) { return std::optional<std::string>(source); };
    seams.messages = &messages;
    TimedProgress progress;
    seams.progress = &progress;
    p2q::TFormMain form(std::move(seams));
    // Choosing the source file reads it for the rule-set detection.
    const p2q::Responsiveness choosing = p2q::MeasureResponsiveness(form, [&] { form.SpeedButton2->click(); });
    std::printf("choosing the source: %s\n", p2q::FormatResponsiveness(choosing).toUtf8().constData());
    form.CmbQdGcPath->setEditText(QString::fromLocal8Bit(argv[2]));
    form.EditGcBh->setText(QString::fromLocal8Bit(argv[3]));
    if (argc == 5) form.CmbGclGz->setCurrentText(QString::fromLocal8Bit(argv[4]));

    const p2q::Responsiveness measured =
        p2q::MeasureResponsiveness(form, [&] {
            progress.clock.start();
            form.SpdLoad->click();
        });
    std::printf("import: %s; import loop from %.0f ms to %.0f ms\n",
                p2q::FormatResponsiveness(measured).toUtf8().constData(), progress.openedAtMs,
                progress.closedAtMs);
    return messages.completed ? 0 : 1;
}
