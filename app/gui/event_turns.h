#pragma once
// Turns of the event loop while work runs on the window's thread. The imports ask for one at every
// step and every few thousand rows; handling the waiting events costs far more than such a step,
// so a turn is taken only when the last one is some milliseconds old: often enough that a click or
// a repaint never waits long, rarely enough that the work is not slowed.

#include <chrono>
#include <future>
#include <system_error>
#include <utility>

namespace p2q {

// The time between two turns that TurnEventLoopWhenDue keeps at least.
inline constexpr int kEventTurnIntervalMs = 10;

// Handles the waiting events when the last turn taken here is at least kEventTurnIntervalMs old
// (or none was taken yet); otherwise returns at once.
void TurnEventLoopWhenDue();

// Lets the next TurnEventLoopWhenDue turn the loop whatever the time.
void TurnEventLoopNextTime();

// Runs `work` (which touches no widget) on a thread of its own while the event loop turns, and
// returns what it returns or throws what it throws: for a step that reads a large file and has no
// way to let events through itself. The caller keeps its window from starting it twice.
template <typename Work>
auto RunBesideEventLoop(Work work) -> decltype(work()) {
    std::future<decltype(work())> running;
    try {
        running = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return work();  // no thread to be had: here, the loop waiting
    }
    while (running.wait_for(std::chrono::milliseconds(kEventTurnIntervalMs)) == std::future_status::timeout) {
        TurnEventLoopWhenDue();
    }
    return running.get();
}

}  // namespace p2q
