#pragma once
// A stored row taken apart into what re-encoding it needs: the column count, the fixed area, the
// variable columns' bytes and the null mask. Joining the parts again gives the row in the layout
// Jet writes: count, fixed area, variable data, end offset, variable offsets (last column first),
// variable count, null mask.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_file.h"

namespace p2q::jet {

struct RowParts {
    std::uint16_t columnCount = 0;
    std::string fixed;             // bytes after the column count, before the variable data
    std::vector<std::string> var;  // one entry per variable column present in the row
    std::string nullMask;          // one bit per column number, set = not null
    bool hasVarTable = true;       // false for tables without variable columns

    bool NotNull(std::uint16_t number) const;
    void SetNotNull(std::uint16_t number, bool notNull);
};

// Fails with Error(Format) naming `where` when the row's counts and offsets do not fit.
RowParts SplitRow(const JetFile& file, std::string_view row, bool tableHasVarColumns, const RowWhere& where);
std::string JoinRow(const RowParts& parts);
// Into `out`, what JoinRow gives for the row with variable column `varIndex` (column number
// `number`) set to `value` and not null, without taking the row apart; false, leaving the row to
// SplitRow, when the row stops short of that column (Access leaves trailing null columns out).
// Fails like SplitRow on a damaged row.
bool ReplaceVarColumn(const JetFile& file, std::string_view row, std::uint16_t number, std::size_t varIndex,
                      std::string_view value, const RowWhere& where, std::string& out);

}  // namespace p2q::jet
