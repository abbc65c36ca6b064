#pragma once
// Changed values kept for a write-back into the source file.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/fs/growing_array.h"
#include "platform/text/text_store.h"

namespace p2q {

// New values (texts or null) of rows of one column, by rowid, held compactly: a pass may change a
// column of every row of a large table.
class ChangedRows {
public:
    void Add(std::int64_t rowid, std::optional<std::string_view> value);
    std::size_t Size() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    std::int64_t Rowid(std::size_t i) const { return rows_[i].rowid; }
    std::optional<std::string_view> Value(std::size_t i) const;
    // Frees the memory.
    void Release();

private:
    struct Row {
        std::int64_t rowid;
        TextStore::Ref value;
    };
    GrowingArray<Row> rows_;
    TextStore values_;
};

}  // namespace p2q
