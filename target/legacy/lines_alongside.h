#pragma once
// Material lines composed on a second thread while the import composes its own: the lists are
// fixed before the import takes the library (their keys as MaterialLinesKey gives them, level 1
// without replacements), and each is composed by whichever thread comes to it first. The import
// asks for a list's lines before it composes them; lines the other thread is composing at that
// moment it waits for (a few microseconds), a list nobody has started it claims and composes
// itself. So no list is composed twice and neither thread waits for the other's whole work.
//
// The second thread composes with resources that nobody changes meanwhile (LegacyLibraries with
// every resource kept, read only) and keeps its component lines for itself; the lines are those
// the import would compose, since the composition depends on nothing else.

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/text/text_list.h"
#include "platform/text/text_map.h"
#include "target/material_lines.h"

namespace p2q {

// Who does a piece of work that a second thread does ahead of the import unless the import comes
// to it first: the import claims it, or the thread starts it and then has it done (or gives it
// back to the import when it cannot do it).
class AheadOrClaimed {
public:
    // The second thread: true when the work is its own now (nobody has claimed or started it).
    bool Start() {
        int open = kOpen;
        return state_.compare_exchange_strong(open, kStarted, std::memory_order_acq_rel);
    }
    // The second thread, after Start(): the work's result is complete (or left to the import).
    void Done() { state_.store(kDone, std::memory_order_release); }
    void GiveBack() { state_.store(kOpen, std::memory_order_release); }
    // The import: true when the second thread has done the work (its result is the import's to
    // read); false when the import is to do it itself, which it then is for good. Work that the
    // thread has started is waited for: a matter of microseconds.
    bool Claim();
    bool IsDone() const { return state_.load(std::memory_order_acquire) == kDone; }

private:
    enum State : int { kOpen, kStarted, kDone, kClaimed };
    std::atomic<int> state_{kOpen};
};

class LinesAlongside {
public:
    // Adds the list whose text form is `resources` under `key`; nothing when the key is there
    // already. Before the second thread starts composing. Returns the index of the key's entry.
    std::size_t Add(std::string key, std::string resources);
    bool Empty() const { return entries_.empty(); }
    // How many lists the second thread has composed so far.
    std::size_t ComposedCount() const;

    // The second thread: composes every list nobody has claimed, in the order added, with `library`,
    // until `stop` is set. An error ends it; the lists not composed then are left to the import.
    void ComposeAll(ResourceLibrary& library, const std::atomic<bool>& stop);
    // The second thread: composes the list of entry `entry` unless the import has claimed it; its
    // lines once composed (now or before), null when they are the import's. After an error it
    // composes nothing more.
    const std::string* ComposeOne(std::size_t entry, ResourceLibrary& library);

    // The import: the lines of `key` once the second thread has them; null when the key is not
    // here or the import is to compose them itself (the list is then the import's).
    const std::string* Claim(std::string_view key);

private:
    struct Entry {
        std::string resources;  // the second thread's until composed or claimed
        std::string lines;      // set before the entry is done
        AheadOrClaimed who;
    };
    std::deque<Entry> entries_;
    TextMap<std::size_t> index_;  // fixed once the second thread starts
    bool failed_ = false;         // the second thread's: composing met an error
};

}  // namespace p2q
