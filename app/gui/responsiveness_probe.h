#pragma once
// How responsive the window stays while a long job runs on its thread: the longest time between two
// turns of the event loop is the longest a click or a repaint has to wait.

#include <QString>
#include <functional>

class QWidget;

namespace p2q {

struct Responsiveness {
    double longestGapMs = 0;  // longest wait between two turns of the event loop
    double longestGapAtMs = 0;  // when that wait began, from the start of the job
    long turns = 0;           // turns of the event loop seen during the job
    double jobMs = 0;         // how long the job ran
};

// Shows `window` and lets events through until the window system shows it, at most `timeoutMs`;
// true when it is on screen.
bool WaitUntilOnScreen(QWidget& window, int timeoutMs);

// Shows `window`, waits until it is on screen, then runs `job` (which must let events through,
// as the imports do) and measures the event loop meanwhile. The window stays shown.
Responsiveness MeasureResponsiveness(QWidget& window, const std::function<void()>& job);

// One line for a benchmark's report:
// "longest event-loop gap 12.3 ms at 40 ms over 456 turns (job 789 ms)".
QString FormatResponsiveness(const Responsiveness& measured);

}  // namespace p2q
