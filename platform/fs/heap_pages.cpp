#include "platform/fs/heap_pages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace p2q {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && defined(MADV_HUGEPAGE)
namespace {

constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;

// Marks the heap from `from` (rounded up to a large page) to `to` for large pages; advice only.
void AdviseLargePages(std::uintptr_t from, std::uintptr_t to) {
    const std::uintptr_t start = (from + kLarge - 1) / kLarge * kLarge;
    if (to > start) madvise(reinterpret_cast<void*>(start), to - start, MADV_HUGEPAGE);
}

}  // namespace
#endif

void GrowHeapInLargePages() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && defined(MADV_HUGEPAGE)  // mallinfo2
    static bool done = false;
    if (done) return;
    done = true;
    constexpr std::size_t kRoom = std::size_t{256} << 20;
    constexpr int kLargestFromHeap = 32 << 20;  // the most the C library allows
    if (mallopt(M_MMAP_THRESHOLD, kLargestFromHeap) == 0 || mallopt(M_TOP_PAD, static_cast<int>(kRoom)) == 0) return;
    // A block larger than what is free at the heap's top makes the heap grow now, by the room.
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* volatile grown = std::malloc(mallinfo2().keepcost + (std::size_t{64} << 10));
    std::free(grown);
    AdviseLargePages(before, reinterpret_cast<std::uintptr_t>(sbrk(0)));
    // From now on the heap grows by the usual steps (where the system counts every byte asked for
    // against a limit, a room asked for at each growth could fail where the growth would not), and
    // the room's free end is never given back (the heap's free top stays below twice the room): the
    // break would shrink, and grow again without the advice.
    mallopt(M_TOP_PAD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kRoom));
#endif
}

void GrowThreadHeapInLargePages() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && defined(MADV_HUGEPAGE)
    // Below the largest block taken from a heap (GrowHeapInLargePages), so that the block comes
    // from the thread's heap; once freed, it stays there as room (GrowHeapInLargePages keeps the C
    // library from trimming any heap's free top below twice the main room).
    constexpr std::size_t kRoom = std::size_t{30} << 20;
    void* block = std::malloc(kRoom);
    if (!block) return;
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    AdviseLargePages(from, (from + kRoom) / kLarge * kLarge);
    std::free(block);
#endif
}

}  // namespace p2q
