#include "platform/fs/growing_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#endif

namespace p2q {
namespace {

// Room enough for the largest table file (a memo file stops short of 4 GB). Where the process's
// address space is limited, a 64th of the limit (a few tables are open at once, and the rest of
// the program needs room too), and where the system grants less, what it grants; a room that is
// full is replaced by one twice its size, the bytes copied once.
constexpr std::size_t kRoom = std::size_t{5} << 30;
constexpr std::size_t kSmallestRoom = std::size_t{16} << 20;
constexpr std::size_t kSmallFirstRoom = std::size_t{1} << 20;
constexpr std::size_t kPage = 64 * 1024;

std::size_t RoundUp(std::size_t size) { return (size + kPage - 1) / kPage * kPage; }

std::size_t FirstRoom() {
    std::size_t room = kRoom;
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        room = std::min<std::size_t>(room, static_cast<std::size_t>(limit.rlim_cur) / 64);
    }
#endif
    return std::max(room, kSmallestRoom);
}

// Large pages (2 MB) where the system has them: a page fault costs as much as copying many
// kilobytes, and a large file would take one for every 4 KB. The room starts on a large page's
// boundary; its first 2 MB stay in small pages unless the bytes are large from the start (a file
// read whole), so that a small table takes no more than it uses.
constexpr std::size_t kLarge = std::size_t{2} << 20;
constexpr std::size_t kLargeFromStart = std::size_t{1} << 20;

char* MapRoom(std::size_t size, [[maybe_unused]] bool large_from_start) {
#ifdef _WIN32
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
#else
    void* mapped = mmap(nullptr, size + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + kLarge - 1) / kLarge * kLarge;
    if (start > first) munmap(mapped, start - first);
    if (const std::uintptr_t end = first + size + kLarge; end > start + size) {
        munmap(reinterpret_cast<void*>(start + size), end - start - size);
    }
#ifdef MADV_HUGEPAGE
    const std::size_t small = large_from_start ? 0 : kLarge;
    if (size > small) madvise(reinterpret_cast<void*>(start + small), size - small, MADV_HUGEPAGE);  // advice only
#endif
    return reinterpret_cast<char*>(start);
#endif
}

void UnmapRoom(char* base, std::size_t size) noexcept {
#ifdef _WIN32
    (void)size;
    VirtualFree(base, 0, MEM_RELEASE);
#else
    munmap(base, size);
#endif
}

#if !defined(_WIN32) && defined(MADV_POPULATE_WRITE)
constexpr std::size_t kTakenAhead = std::size_t{2} << 20;
std::atomic<bool> gTakingWorks{true};  // false once the system has refused to take pages so
#endif

}  // namespace

#if !defined(_WIN32) && defined(MADV_POPULATE_WRITE)
struct GrowingBytes::Taking {
    std::thread thread;
    std::atomic<bool> done{false};
    pid_t process = getpid();  // a copy of the bytes made by fork has no such thread
};

void GrowingBytes::TakeAhead() {
    if (taking_ && taking_->done.load(std::memory_order_acquire)) WaitForTaking();
    // Bytes smaller than a large page take nothing ahead: what is taken and never written stays
    // with the process until the bytes go.
    if (taking_ || size_ < kLarge || size_ + kTakenAhead / 2 <= ahead_ ||
        !gTakingWorks.load(std::memory_order_relaxed)) {
        return;
    }
    // From the first whole page not written yet: the system takes only whole pages.
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t from = (std::max(ahead_, size_) + page - 1) / page * page;
    const std::size_t to = std::min(reserved_, (size_ + kTakenAhead + kLarge - 1) / kLarge * kLarge);
    if (to <= from) return;
    auto* taking = new Taking;
    try {
        taking->thread = std::thread([taking, start = base_ + from, length = to - from] {
            // Faults the pages in as a write would, without writing anything.
            if (madvise(start, length, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) gTakingWorks = false;
            taking->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        delete taking;  // no thread to be had: the writer touches the pages itself
        return;
    }
    taking_ = taking;
    ahead_ = to;
}

void GrowingBytes::WaitForTaking() noexcept {
    if (!taking_) return;
    if (taking_->process == getpid()) {
        taking_->thread.join();
        delete taking_;
    }  // else a copy made by fork, whose thread never ran here: left as it is
    taking_ = nullptr;
}
#else
struct GrowingBytes::Taking {};
void GrowingBytes::TakeAhead() {}
void GrowingBytes::WaitForTaking() noexcept {}
#endif

GrowingBytes::GrowingBytes(std::string_view bytes) {
    resize(bytes.size());
    if (!bytes.empty()) std::memcpy(base_, bytes.data(), bytes.size());
}

GrowingBytes::~GrowingBytes() { Release(); }

GrowingBytes::GrowingBytes(GrowingBytes&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      reserved_(std::exchange(other.reserved_, 0)),
      committed_(std::exchange(other.committed_, 0)),
      take_ahead_(std::exchange(other.take_ahead_, false)),
      start_small_(std::exchange(other.start_small_, false)),
      ahead_(std::exchange(other.ahead_, 0)),
      taking_(std::exchange(other.taking_, nullptr)) {}

GrowingBytes& GrowingBytes::operator=(GrowingBytes&& other) noexcept {
    if (this != &other) {
        Release();
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
        reserved_ = std::exchange(other.reserved_, 0);
        committed_ = std::exchange(other.committed_, 0);
        take_ahead_ = std::exchange(other.take_ahead_, false);
        start_small_ = std::exchange(other.start_small_, false);
        ahead_ = std::exchange(other.ahead_, 0);
        taking_ = std::exchange(other.taking_, nullptr);
    }
    return *this;
}

void GrowingBytes::Release() noexcept {
    WaitForTaking();  // the pages being taken are the room's
    if (base_) UnmapRoom(base_, reserved_);
    base_ = nullptr;
    size_ = reserved_ = committed_ = ahead_ = 0;
}

void GrowingBytes::Reserve(std::size_t size) {
    // Whole pages (a 64th of an address space limit, or half a room, need not be): the mapping
    // beyond the room is unmapped from the room's end.
    const std::size_t first = start_small_ ? kSmallFirstRoom : FirstRoom();
    std::size_t room = RoundUp(std::max(reserved_ != 0 ? reserved_ * 2 : first, RoundUp(size)));
    char* base = nullptr;
    const bool large_from_start = !base_ && size >= kLargeFromStart;
    while (!(base = MapRoom(room, large_from_start)) && room / 2 >= RoundUp(size)) room = RoundUp(room / 2);
    if (!base) throw std::bad_alloc();
    if (base_) {
        // A room that the system would not grant larger at first is full: the bytes move once.
#ifdef _WIN32
        if (!VirtualAlloc(base, RoundUp(size_), MEM_COMMIT, PAGE_READWRITE)) {
            UnmapRoom(base, room);
            throw std::bad_alloc();
        }
#endif
        std::memcpy(base, base_, size_);
        const std::size_t size_kept = size_;
        Release();
        size_ = size_kept;
        committed_ = RoundUp(size_kept);
    }
    base_ = base;
    reserved_ = room;
#ifndef _WIN32
    committed_ = room;  // the pages are there for the touching
#endif
}

void GrowingBytes::resize(std::size_t size) {
    if (size <= size_) {
        // What is cut off reads as zero should the bytes grow again.
        if (size < size_) std::memset(base_ + size, 0, size_ - size);
        size_ = size;
        return;
    }
    if (size > reserved_) Reserve(size);
#ifdef _WIN32
    if (size > committed_) {
        const std::size_t wanted = RoundUp(size);
        if (!VirtualAlloc(base_ + committed_, wanted - committed_, MEM_COMMIT, PAGE_READWRITE)) throw std::bad_alloc();
        committed_ = wanted;
    }
#endif
    size_ = size;  // pages not touched before read as zero
    if (take_ahead_) TakeAhead();
}

}  // namespace p2q
