/*
 * Divides the composing of material lines between two threads through one atomic state per entry.
 * Add builds the entries and their index first; then ComposeAll walks them in order while Claim
 * looks them up by key. The texts carry no lock: Done releases `lines`, and the acquiring loads in
 * Claim and IsDone make them readable.
 */
#include "target/legacy/lines_alongside.h"

#include <thread>
#include <utility>

namespace p2q {

std::size_t LinesAlongside::Add(std::string key, std::string resources) {
    if (const auto found = index_.find(key); found != index_.end()) return found->second;
    // The size before the append is the new entry's position: with two entries present, the key
    // maps to 2.
    index_.emplace(std::move(key), entries_.size());
    entries_.emplace_back().resources = std::move(resources);
    return entries_.size() - 1;
}

void LinesAlongside::ComposeAll(ResourceLibrary& library, const std::atomic<bool>& stop) {
    for (std::size_t entry = 0; entry < entries_.size() && !failed_; ++entry) {
        if (stop.load(std::memory_order_relaxed)) return;
        ComposeOne(entry, library);
    }
}

const std::string* LinesAlongside::ComposeOne(std::size_t index, ResourceLibrary& library) {
    Entry& entry = entries_[index];
    if (entry.who.IsDone()) return &entry.lines;
    if (failed_ || !entry.who.Start()) {
        entry.resources = std::string();  // the import's: no longer needed here
        return nullptr;
    }
    try {
        entry.lines = ComposeMaterialLinesText(library, entry.resources, 1);
    } catch (...) {
        failed_ = true;
        // Reopens the entry; left started, it would keep the import's Claim looping without end.
        entry.who.GiveBack();  // left to the import
        return nullptr;
    }
    entry.resources = std::string();
    entry.who.Done();
    return &entry.lines;
}

std::size_t LinesAlongside::ComposedCount() const {
    std::size_t composed = 0;
    for (const Entry& entry : entries_) composed += entry.who.IsDone() ? 1 : 0;
    return composed;
}

const std::string* LinesAlongside::Claim(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    Entry& entry = entries_[found->second];
    return entry.who.Claim() ? &entry.lines : nullptr;
}

bool AheadOrClaimed::Claim() {
    for (;;) {
        int state = state_.load(std::memory_order_acquire);
        if (state == kDone) return true;
        if (state == kClaimed) return false;
        // The exchange fails when Start got in first; the next round then reads the state afresh.
        if (state == kOpen && state_.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel)) return false;
        std::this_thread::yield();  // started: a matter of microseconds
    }
}

}  // namespace p2q
