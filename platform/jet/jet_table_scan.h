#pragma once
// Walking a table's rows in physical order: the pages of its usage map in page order, the slots
// of each page in slot order. Deleted slots are skipped; a row that was moved is met once, where
// its data now lives, and reported with the location of its home slot.

#include <functional>
#include <span>

#include "platform/jet/jet_file.h"
#include "platform/jet/jet_table_def.h"
#include "platform/jet/jet_types.h"

namespace p2q::jet {

using RowCallback = std::function<void(const JetRowLocation&, std::span<const JetValue>)>;

// Calls `callback` for every row of the table. Fails with Error(Format) naming the file, table,
// page and row where the data is damaged, and, after the last row, when the rows found differ in
// number from what the table definition counts (the callback may have seen some rows by then).
void ScanRows(const JetFile& file, const TableDef& def, const RowCallback& callback);

// The pages that hold the table's rows (its usage map). Fails with Error(Format) naming the table
// and page when the map lists a page that is not a data page of this table.
std::vector<std::uint32_t> TableDataPages(const JetFile& file, const TableDef& def);

}  // namespace p2q::jet
