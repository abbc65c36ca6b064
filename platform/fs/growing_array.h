#pragma once
// A list of plain values that grows in place (see growing_bytes.h): for the long lists a run
// builds over every row of a large table (the cells of the rows, their texts, the changes of a
// pass). A std::vector copies the whole list at each doubling and takes a page fault for every
// 4 KB it touches; this one never copies, and beyond its first 2 MB takes large pages where the
// system has them. Room once used stays with the list until Release(), so that a list cleared and
// filled again (a query opened once per group) takes no new memory.

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/fs/growing_bytes.h"

namespace p2q {

template <typename T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "values are moved as bytes and never destroyed");

public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return reinterpret_cast<T*>(room_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(room_.data()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& back() { return data()[size_ - 1]; }
    const T& back() const { return data()[size_ - 1]; }

    void push_back(const T& value) {
        if (size_ == Capacity()) Grow(size_ + 1);
        data()[size_++] = value;
    }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == Capacity()) Grow(size_ + 1);
        T* made = ::new (static_cast<void*>(data() + size_)) T{std::forward<Args>(args)...};
        ++size_;
        return *made;
    }
    // Appends `count` values from `values`, which may lie in this list.
    void append(const T* values, std::size_t count) {
        if (count == 0) return;
        if (size_ + count > Capacity()) {
            const bool inside = values >= data() && values < data() + size_;
            const std::size_t offset = inside ? static_cast<std::size_t>(values - data()) : 0;
            Grow(size_ + count);  // may move the room where the address space is limited
            if (inside) values = data() + offset;
        }
        std::memmove(data() + size_, values, count * sizeof(T));
        size_ += count;
    }
    // New values are zero.
    void resize(std::size_t size) {
        if (size > Capacity()) Grow(size);
        if (size > size_) std::memset(static_cast<void*>(data() + size_), 0, (size - size_) * sizeof(T));
        size_ = size;
    }
    // Makes room for `size` values without adding any; room costs address space only until used.
    void reserve(std::size_t size) {
        if (size > Capacity()) Grow(size);
    }
    void clear() { size_ = 0; }
    // Before the list first grows: its room starts small (GrowingBytes::StartSmall).
    void StartSmall() { room_.StartSmall(); }
    // Frees the memory.
    void Release() {
        room_ = GrowingBytes();
        size_ = 0;
    }

private:
    std::size_t Capacity() const { return room_.size() / sizeof(T); }
    // Takes pages a block at a time: growing is only a matter of using more of the room.
    void Grow(std::size_t wanted) {
        constexpr std::size_t kBlock = 64 * 1024;
        const std::size_t bytes = (wanted * sizeof(T) + kBlock - 1) / kBlock * kBlock;
        room_.resize(bytes);
    }

    GrowingBytes room_;
    std::size_t size_ = 0;
};

// Texts one after the other.
using GrowingText = GrowingArray<char>;

inline std::string_view ViewOf(const GrowingText& text) { return {text.data(), text.size()}; }
inline void Append(GrowingText& text, std::string_view more) { text.append(more.data(), more.size()); }

}  // namespace p2q
