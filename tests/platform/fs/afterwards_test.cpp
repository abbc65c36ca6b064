// Work done afterwards: on a thread other than the caller's, in the order handed over, waited for
// by FinishAfterwards; what LetGoAfterwards takes is gone from the caller at once and freed there.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fs/afterwards.h"

namespace p2q {
namespace {

// Records on which thread it is destroyed.
struct Witness {
    std::thread::id* destroyedOn = nullptr;
    Witness() = default;
    explicit Witness(std::thread::id* on) : destroyedOn(on) {}
    Witness(Witness&& other) noexcept : destroyedOn(std::exchange(other.destroyedOn, nullptr)) {}
    Witness& operator=(Witness&& other) noexcept {
        std::swap(destroyedOn, other.destroyedOn);
        return *this;
    }
    ~Witness() {
        if (destroyedOn) *destroyedOn = std::this_thread::get_id();
    }
};

TEST(Afterwards, WorkRunsInOrderOnAThreadOfItsOwnAndIsWaitedFor) {
    std::mutex mutex;
    std::vector<int> done;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        DoAfterwards([&, i] {
            if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the rest queue up meanwhile
            const std::lock_guard<std::mutex> lock(mutex);
            done.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    FinishAfterwards();
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i) expected.push_back(i);
    EXPECT_EQ(done, expected);
    for (const std::thread::id& thread : threads) EXPECT_NE(thread, std::this_thread::get_id());

    std::thread::id destroyedOn;
    std::vector<Witness> held;
    held.emplace_back(&destroyedOn);
    std::string text(1000, 'x');
    LetGoAfterwards(held);
    LetGoAfterwards(text);
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(text.empty());
    FinishAfterwards();
    EXPECT_NE(destroyedOn, std::thread::id()) << "never freed";
    EXPECT_NE(destroyedOn, std::this_thread::get_id()) << "freed by the caller";
}

}  // namespace
}  // namespace p2q
