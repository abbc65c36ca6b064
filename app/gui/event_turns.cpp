/*
 * Spaces out event handling by one timer that both functions share.
 */
#include "app/gui/event_turns.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace p2q {

namespace {

QElapsedTimer& LastTurn() {
    static QElapsedTimer last;
    return last;
}

}  // namespace

void TurnEventLoopWhenDue() {
    QElapsedTimer& last = LastTurn();
    if (last.isValid() && last.elapsed() < kEventTurnIntervalMs) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Started after the events are handled, so the time they took does not count towards the
    // interval.
    last.start();
}

void TurnEventLoopNextTime() { LastTurn().invalidate(); }

}  // namespace p2q
