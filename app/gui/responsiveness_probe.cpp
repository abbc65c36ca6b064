/*
 * Measures how long the event loop goes without a turn while a job runs on the same thread. A
 * timer notes the time at each turn, and the longest distance between two notes is kept with its
 * start.
 */
#include "app/gui/responsiveness_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace p2q {

bool WaitUntilOnScreen(QWidget& window, int timeoutMs) {
    window.show();
    QElapsedTimer clock;
    clock.start();
    const auto exposed = [&] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    while (!exposed() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asked afresh, so that a window exposed by the last round of events counts even when the time
    // is up.
    return exposed();
}

Responsiveness MeasureResponsiveness(QWidget& window, const std::function<void()>& job) {
    WaitUntilOnScreen(window, 5000);
    Responsiveness measured;
    QElapsedTimer clock;
    // Zero is the job's start, so the wait before the first turn counts as a gap too.
    qint64 last = 0;
    // A zero-interval timer fires once at every turn of the event loop that handles events.
    QTimer turn;
    turn.setInterval(0);
    const auto turnAt = [&](qint64 now) {
        const double gap = static_cast<double>(now - last) / 1e6;
        if (gap > measured.longestGapMs) {
            measured.longestGapMs = gap;
            measured.longestGapAtMs = static_cast<double>(last) / 1e6;
        }
        last = now;
    };
    QObject::connect(&turn, &QTimer::timeout, [&] {
        turnAt(clock.nsecsElapsed());
        ++measured.turns;
    });
    clock.start();
    turn.start();
    job();
    turn.stop();
    const qint64 end = clock.nsecsElapsed();
    // The stretch after the last turn counts as well: with turns at 10 and 30 ms and the end at
    // 100, the longest gap is 70 ms at 30.
    turnAt(end);
    measured.jobMs = static_cast<double>(end) / 1e6;
    return measured;
}

QString FormatResponsiveness(const Responsiveness& measured) {
    return QStringLiteral("longest event-loop gap %1 ms at %2 ms over %3 turns (job %4 ms)")
        .arg(measured.longestGapMs, 0, 'f', 1)
        .arg(measured.longestGapAtMs, 0, 'f', 0)
        .arg(measured.turns)
        .arg(measured.jobMs, 0, 'f', 0);
}

}  // namespace p2q
