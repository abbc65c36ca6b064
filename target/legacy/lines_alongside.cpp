#include "target/legacy/lines_alongside.h"

#include <thread>
#include <utility>

namespace p2q {

void LinesAlongside::Add(std::string key, TextList resources) {
    if (index_.contains(key)) return;
    index_.emplace(std::move(key), entries_.size());
    entries_.emplace_back().resources = std::move(resources);
}

void LinesAlongside::ComposeAll(ResourceLibrary& library, const std::atomic<bool>& stop) {
    const TextList noReplacements;
    for (Entry& entry : entries_) {
        if (stop.load(std::memory_order_relaxed)) return;
        int open = kOpen;
        if (!entry.state.compare_exchange_strong(open, kComposing, std::memory_order_acq_rel)) {
            entry.resources = TextList();  // the import's: no longer needed here
            continue;
        }
        try {
            entry.lines = ComposeMaterialLines(library, entry.resources, noReplacements, 1).value_or(TextList()).Text();
        } catch (...) {
            entry.state.store(kOpen, std::memory_order_release);  // left to the import
            return;
        }
        entry.resources = TextList();
        entry.state.store(kComposed, std::memory_order_release);
    }
}

std::size_t LinesAlongside::ComposedCount() const {
    std::size_t composed = 0;
    for (const Entry& entry : entries_) composed += entry.state.load(std::memory_order_acquire) == kComposed ? 1 : 0;
    return composed;
}

const std::string* LinesAlongside::Claim(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    Entry& entry = entries_[found->second];
    for (;;) {
        int state = entry.state.load(std::memory_order_acquire);
        if (state == kComposed) return &entry.lines;
        if (state == kClaimed) return nullptr;
        if (state == kOpen && entry.state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel)) {
            return nullptr;
        }
        std::this_thread::yield();  // being composed now: a matter of microseconds
    }
}

}  // namespace p2q
