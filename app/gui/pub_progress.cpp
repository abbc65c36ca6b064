#include "app/gui/pub_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "app/gui/event_turns.h"
#include "app/gui/qt_text.h"
#include "app/progress_modes.h"
#include "platform/ui/ui.h"

namespace p2q {

TPubProgress* PubProgress = nullptr;

namespace {

constexpr int kClientWidth = 376;
constexpr int kClientHeight = 74;
constexpr int kOpenedOuterHeight = 80;

QLabel* PlaceLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The window's outer height set to `outer` as near as the window system allows: before the window
// system has given it a frame, the frame counts as nothing.
void SetOuterHeight(QWidget& window, int outer) {
    const int frame = window.frameGeometry().height() - window.height();
    window.resize(window.width(), std::max(1, outer - std::max(0, frame)));
}

void CenterOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QRect frame = window.frameGeometry();
    window.move(area.x() + (area.width() - frame.width()) / 2,
                area.y() + (area.height() - frame.height()) / 2);
}

void OpenProgress(const std::string& caption, int range) {
    if (!PubProgress) PubProgress = new TPubProgress();
    TPubProgress& window = *PubProgress;
    window.setWindowTitle(QtText(caption));
    window.BitBtn1->hide();
    window.Range = range;
    // A bar whose minimum equals its maximum would show Qt's busy animation; an empty range keeps
    // an empty bar instead.
    window.ProgressBar1->setRange(0, std::max(range, 1));
    window.ProgressBar1->setValue(0);
    window.Restart();
    SetOuterHeight(window, kOpenedOuterHeight);
    window.show();
    // Only a shown window has its frame: the height and the centre are right from then on.
    SetOuterHeight(window, kOpenedOuterHeight);
    CenterOnScreen(window);
}

// A step is cheap: the imports report up to hundreds of thousands of them. The waiting events are
// handled every few milliseconds (they keep both windows painted and answering, and let the user
// close this one), and the label and bar are shown at most 25 times a second.
bool StepProgress(const std::string& label, int base, int position) {
    TurnEventLoopWhenDue();
    if (!PubProgress) return false;
    TPubProgress& window = *PubProgress;
    if (window.Cancelled == 1) return false;
    const bool moves = position != 0 && window.Range > 0;
    window.Hold(label, moves ? std::clamp(position - base, 0, window.Range) : -1);
    return true;
}

// The pass ends: its last step is shown before the window goes.
void CloseProgress() {
    PubProgress->ShowHeld();
    if (PubProgress->isVisible()) PubProgress->repaint();
    delete PubProgress;
    PubProgress = nullptr;
}

}  // namespace

TPubProgress::TPubProgress(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("PubProgress"));
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    resize(kClientWidth, kClientHeight);
    Label1 = PlaceLabel(this, QStringLiteral("正在处理"), 18, 8);
    Label1->resize(48, 12);
    LabelText = PlaceLabel(this, QStringLiteral("...."), 74, 8);
    Label3 = PlaceLabel(this, QStringLiteral("工作进度"), 18, 28);
    Label3->resize(48, 12);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(72, 28, 286, 12);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    BitBtn1 = new QPushButton(QStringLiteral("取 消"), this);
    BitBtn1->setGeometry(157, 49, 70, 21);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (BitBtn1->isVisible()) BitBtn1->click();
    });
    showLater_ = new QTimer(this);
    showLater_->setSingleShot(true);
    connect(showLater_, &QTimer::timeout, this, [this] { ShowHeld(); });
}

void TPubProgress::BitBtn1Click() { Cancelled = 1; }

void TPubProgress::Hold(const std::string& label, int value) {
    heldLabel_ = label;
    if (value >= 0) heldValue_ = value;
    held_ = true;
    if (!shownAt_.isValid() || shownAt_.elapsed() >= kShowIntervalMs) {
        ShowHeld();
    } else if (!showLater_->isActive()) {
        showLater_->start(static_cast<int>(kShowIntervalMs - shownAt_.elapsed()));
    }
}

// Painting happens at the next turn of the event loop; the bar repaints itself at once when its
// value moves far enough, which these calls keep to a few a second.
void TPubProgress::ShowHeld() {
    showLater_->stop();
    if (!held_) return;
    held_ = false;
    shownAt_.start();
    const QString text = QtText(heldLabel_);
    if (LabelText->text() != text) {
        LabelText->setText(text);
        LabelText->adjustSize();
    }
    if (heldValue_ >= 0) ProgressBar1->setValue(heldValue_);
    heldValue_ = -1;
}

void TPubProgress::Restart() {
    showLater_->stop();
    held_ = false;
    heldValue_ = -1;
    shownAt_.invalidate();
    TurnEventLoopNextTime();
}

void TPubProgress::closeEvent(QCloseEvent* event) {
    // Closing only hides the window: it stays the current one until the import closes it.
    Cancelled = 1;
    event->accept();
}

bool ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                  int position, int mode) {
    return ShowProgressByMode(caption, label, base, maximum, position, mode, PubProgress != nullptr, OpenProgress,
                              StepProgress, CloseProgress);
}

}  // namespace p2q
