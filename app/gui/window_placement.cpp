#include "app/gui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace p2q {

namespace {

// How often the window is looked at until it is framed, how long a window system that frames
// nothing is waited for after the window is on screen, and when the waiting ends whatever happens.
constexpr int kPollMs = 5;
constexpr int kFrameWaitMs = 250;
constexpr int kGiveUpMs = 5000;

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QPoint PlaceInside(const QPoint& wanted, const QSize& frame, const QRect& area) {
    if (area.isEmpty()) return wanted;
    const int left = std::max(area.left(), std::min(wanted.x(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - frame.height()));
    return {left, top};
}

StartUpPlacement::StartUpPlacement(QWidget& window, QPoint designedTopLeft, QSize outerSize, QSize smallestClient)
    : QObject(&window),
      window_(window),
      designedTopLeft_(designedTopLeft),
      outerSize_(outerSize),
      smallestClient_(smallestClient) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Try(); });
}

// A move before the window exists places its frame: the window system gets the position with the
// frame included, and nothing moves the window between its creation and its first appearance.
void StartUpPlacement::BeforeShow() {
    window_.move(PlaceInside(designedTopLeft_, outerSize_, AvailableArea(window_)));
}

void StartUpPlacement::Shown() {
    if (done_ || poll_.isActive()) return;
    sinceShown_.start();
    poll_.start();
    Try();
}

// The frame is known once the window system has framed the window and shows it; one without frames
// never reports one, and is given a moment before the window is sized for no frame.
void StartUpPlacement::Try() {
    const QWindow* handle = window_.windowHandle();
    if (sinceShown_.elapsed() > kGiveUpMs) {
        Finish();
        return;
    }
    if (!handle || !handle->isExposed()) return;
    if (!sinceExposed_.isValid()) sinceExposed_.start();
    if (handle->frameMargins().isNull() && sinceExposed_.elapsed() < kFrameWaitMs) return;
    Finish();
}

void StartUpPlacement::Finish() {
    poll_.stop();
    done_ = true;
    const QWindow* handle = window_.windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    const QSize client(outerSize_.width() - frame.left() - frame.right(),
                       outerSize_.height() - frame.top() - frame.bottom());
    if (client.width() >= smallestClient_.width() && client.height() >= smallestClient_.height() &&
        client != window_.size()) {
        window_.setFixedSize(client);
    }
    // A window system that placed the frame elsewhere (or a screen that shrank meanwhile) is
    // corrected: the frame goes where it belongs, whole on the screen.
    const QRect outer = window_.frameGeometry();
    const QPoint wanted = PlaceInside(designedTopLeft_, outer.size(), AvailableArea(window_));
    if (outer.topLeft() != wanted) window_.move(wanted);
}

}  // namespace p2q
