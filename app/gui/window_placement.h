#pragma once
// Where the main window appears at start-up: its frame at the designed position with the designed
// outer size, whole on the available screen. The frame is the window system's: its size is known
// only once the window is framed, so the client is sized then, once; after that the window is the
// user's to move.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

class QWidget;

namespace p2q {

// The top-left corner for a frame of `frame` size that wants to be at `wanted` and must be whole on
// `area`: `wanted` when it fits, else moved inside the least way; a frame larger than `area` goes to
// its top or left edge, so that the title bar is on screen.
QPoint PlaceInside(const QPoint& wanted, const QSize& frame, const QRect& area);

class StartUpPlacement : public QObject {
public:
    // `window` is a top-level widget of fixed size; its client never gets smaller than
    // `smallestClient` (a frame too thick for the layout leaves the client as it is).
    StartUpPlacement(QWidget& window, QPoint designedTopLeft, QSize outerSize, QSize smallestClient);

    // Before the window is first shown: the frame is placed (its size taken as the outer size).
    void BeforeShow();
    // When the window is first shown: waits for the frame, then sizes and places it once.
    void Shown();
    // True once the window has its start-up size and place.
    bool Done() const { return done_; }

private:
    void Try();
    void Finish();

    QWidget& window_;
    QPoint designedTopLeft_;
    QSize outerSize_;
    QSize smallestClient_;
    QTimer poll_;
    QElapsedTimer sinceShown_;
    QElapsedTimer sinceExposed_;
    bool done_ = false;
};

}  // namespace p2q
