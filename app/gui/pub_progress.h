#pragma once
// The progress window of long imports: a small always-on-top window with a caption, a line of text
// and a bar. ShowProgress opens it, moves it on while letting the user interface work, and closes
// it; at most one exists at a time (PubProgress).
//
//   name          control       text, and what it does
//   ------------  ------------  ----------------------------------------------------------------
//   Label1        label         "正在处理"
//   LabelText     label         "....", then the text of each step
//   Label3        label         "工作进度"
//   ProgressBar1  progress bar  the position of the import
//   BitBtn1       button        "取 消": the cancel button; hidden whenever ShowProgress opens the window

#include <QElapsedTimer>
#include <QWidget>
#include <string>

class QLabel;
class QTimer;
class QProgressBar;
class QPushButton;

namespace p2q {

class TPubProgress : public QWidget {
    Q_OBJECT
public:
    explicit TPubProgress(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* LabelText;
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    QPushButton* BitBtn1;

    // 1 once the user closed the window or pressed its cancel button, 0 before.
    int Cancelled = 0;
    // The bar's range as the imports set it (maximum minus base, 0 when not above 0).
    int Range = 0;

    void BitBtn1Click();

    // The longest the label and bar wait before showing a step: at most 25 times a second,
    // however many steps an import reports.
    static constexpr int kShowIntervalMs = 40;
    // Holds what a step asks to show (the label, and the bar's value or -1 to leave it) and shows
    // it now when the last showing is old enough, else within kShowIntervalMs.
    void Hold(const std::string& label, int value);
    // Shows what the steps held, if anything.
    void ShowHeld();
    // Starts a new pass: the next step is shown at once.
    void Restart();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::string heldLabel_;
    int heldValue_ = -1;
    bool held_ = false;
    QElapsedTimer shownAt_;
    QTimer* showLater_ = nullptr;
};

// The one progress window, or null.
extern TPubProgress* PubProgress;

// Opens (mode 1), steps (mode 2) or closes (mode 4) the progress window. Step and close without a
// window return false and do nothing; a step after the user closed the window returns false and
// changes nothing shown. Texts are system texts.
bool ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                  int position, int mode);

}  // namespace p2q
