#pragma once
// Work that follows a finished step and that nobody needs to wait for, done on a thread of its
// own: putting a replaced file's rename on the disk, freeing the large structures a run has given
// up (the rule library's tables, indexes, kept records and lines: hundreds of thousands of blocks).
// The pieces run one after the other in the order handed over; the process waits for them before
// it ends.
//
//     LetGoAfterwards(composed_);  // composed_ is empty at once, its memory freed on the thread

#include <functional>
#include <memory>
#include <utility>

namespace p2q {

// Runs `work` on the thread, after the work handed over before; here and now where no thread can
// be had. `work` must not throw.
void DoAfterwards(std::function<void()> work);
// Waits until the work handed over so far is done.
void FinishAfterwards();

// Frees what `held` holds afterwards; `held` is left as a new T.
template <typename T>
void LetGoAfterwards(T& held) {
    auto given = std::make_shared<T>(std::move(held));
    held = T();
    DoAfterwards([given = std::move(given)]() mutable { given.reset(); });
}

}  // namespace p2q
