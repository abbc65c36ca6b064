#pragma once
// Turns of the event loop while work runs on the window's thread. The imports ask for one at every
// step and every few thousand rows; handling the waiting events costs far more than such a step,
// so a turn is taken only when the last one is some milliseconds old: often enough that a click or
// a repaint never waits long, rarely enough that the work is not slowed.

namespace p2q {

// The time between two turns that TurnEventLoopWhenDue keeps at least.
inline constexpr int kEventTurnIntervalMs = 10;

// Handles the waiting events when the last turn taken here is at least kEventTurnIntervalMs old
// (or none was taken yet); otherwise returns at once.
void TurnEventLoopWhenDue();

// Lets the next TurnEventLoopWhenDue turn the loop whatever the time.
void TurnEventLoopNextTime();

}  // namespace p2q
