#pragma once
// A run of bytes that grows in place: the room for it is reserved once in the address space, and
// memory is taken only as the bytes are used, so that growing never copies what is there. For the
// table files held whole in memory while a run builds them (tens of megabytes, growing a block at
// a time): a growing std::string copies the whole file at each doubling, which both stalls the run
// for the copy and holds the file twice over meanwhile.

#include <cstddef>
#include <string_view>

namespace p2q {

class GrowingBytes {
public:
    GrowingBytes() = default;
    explicit GrowingBytes(std::string_view bytes);
    ~GrowingBytes();
    GrowingBytes(GrowingBytes&& other) noexcept;
    GrowingBytes& operator=(GrowingBytes&& other) noexcept;
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;

    char* data() { return base_; }
    const char* data() const { return base_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char& operator[](std::size_t i) { return base_[i]; }
    char operator[](std::size_t i) const { return base_[i]; }
    operator std::string_view() const { return {base_, size_}; }

    // New bytes are zero, also where the bytes were longer once. Throws std::bad_alloc when the
    // system gives no room.
    void resize(std::size_t size);

    // From now on, as the bytes grow a little at a time (a table being built), the pages just
    // ahead of them (2 MB, once they hold 2 MB) are taken on a thread of their own: where a page
    // costs most at its first touch (a virtual machine backs its memory only then), the writer
    // finds them ready. What the bytes hold is never touched by it. Nothing where the system
    // cannot take pages so.
    void TakeAheadWhileGrowing() { take_ahead_ = true; }
    // Before the bytes first grow: their first room is small (1 MB) and is replaced by one twice
    // its size when full, the bytes copied. For short runs of bytes of which many are held at once
    // (a ring of queries), which would otherwise each hold a room of the largest size, and together
    // more address space than a limited process has.
    void StartSmall() { start_small_ = true; }

private:
    struct Taking;

    void Reserve(std::size_t size);
    void Release() noexcept;
    void TakeAhead();
    void WaitForTaking() noexcept;

    char* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t reserved_ = 0;   // address space held
    std::size_t committed_ = 0;  // of it usable (Windows commits pages as they are wanted)
    bool take_ahead_ = false;
    bool start_small_ = false;
    std::size_t ahead_ = 0;     // pages taken ahead up to here
    Taking* taking_ = nullptr;  // pages being taken on their own thread
};

}  // namespace p2q
