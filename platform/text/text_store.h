#pragma once
// Texts (or nulls) kept one after the other in one buffer: a long list of values (a column of
// every row of a large table) without an allocation and a string header each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/growing_array.h"

namespace p2q {

class TextStore {
public:
    // Where a value lies in the store.
    struct Ref {
        std::size_t offset = 0;
        std::uint32_t size = kNull;
    };

    // Keeps `text` (null when absent). Throws Error(Refused) for a text of 4 GB or more.
    Ref Add(std::optional<std::string_view> text);
    // The value kept at `ref`; valid until the next Add or Release.
    std::optional<std::string_view> Get(Ref ref) const;
    // Frees the memory.
    void Release();

private:
    static constexpr std::uint32_t kNull = 0xFFFFFFFF;
    GrowingText bytes_;
};

}  // namespace p2q
