#pragma once
// Long values (memo and OLE columns): a 12-byte header in the row — length with storage flags,
// then a row pointer — followed by the data itself (inline), or the data in one row of a
// long-value page, or in a chain of such rows, each starting with the pointer to the next.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_file.h"

namespace p2q::jet {

enum class LongValueStorage : std::uint8_t { Inline, SinglePage, Chain };

struct LongValueRef {
    LongValueStorage storage = LongValueStorage::Inline;
    std::uint32_t length = 0;
    RowPointer first;
};

// The header of a long value field; fails with Error(Format) (via `file`, naming `where`) when
// the field is shorter than its header or an inline value longer than the field.
LongValueRef ParseLongValue(const JetFile& file, std::string_view field, const RowWhere& where);

// Appends the whole value to `out`. Fails with Error(Format) naming `where` and the page when a
// pointer leads outside the file, to a deleted row or back into the chain, or the data ends early.
// With `used`, also when a long-value row was met before (no two values share storage; without
// this a small damaged file could make every row read the same long chain).
void AppendLongValue(const JetFile& file, std::string_view field, std::string& out, const RowWhere& where,
                     std::unordered_set<std::uint64_t>* used = nullptr);

}  // namespace p2q::jet
