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

#include <QWidget>
#include <string>

class QLabel;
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

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The one progress window, or null.
extern TPubProgress* PubProgress;

// Opens (mode 1), steps (mode 2) or closes (mode 4) the progress window. Step and close without a
// window return false and do nothing; a step after the user closed the window returns false and
// changes nothing shown. Texts are system texts.
bool ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                  int position, int mode);

}  // namespace p2q
