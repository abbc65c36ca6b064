#pragma once
// Storing long values: inline in the row when short, otherwise in rows of long-value pages that
// this writer appends to the file (one row when the value fits a page, else a chain of rows).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/jet/jet_file.h"

namespace p2q::jet {

// Values up to this many bytes stay in the row.
inline constexpr std::size_t kInlineLongValueLimit = 1024;

class LongValueWriter {
public:
    explicit LongValueWriter(JetFile& file) : file_(file) {}
    // The row field for `data`: header and data when `allowInline` and the value is short,
    // header pointing at long-value rows otherwise.
    std::string Store(std::string_view data, bool allowInline);

private:
    std::uint32_t AddLongValueRow(std::string_view row);

    JetFile& file_;
    std::uint32_t currentPage_ = 0;
};

// Marks the long-value rows that `field` points to as deleted (nothing to do for inline values).
// Fails with Error(Format) when the field or its chain is damaged.
void DeleteLongValue(JetFile& file, std::string_view field);

}  // namespace p2q::jet
