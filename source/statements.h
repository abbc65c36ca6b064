#pragma once
// Every statement that the system runs against the source file, in one place. Texts are for the
// mirror (system texts, "?" for every value). Where the source engine left an order open, the
// statements order explicitly, so that the same file always gives the same project: groups by
// their keys, detail rows with equal floors by id (or by their place in the file).

#include <string>
#include <vector>

#include "source/source_connection.h"
#include "source/source_query.h"

namespace p2q {

// The source's two tables and the columns the statements name.
inline constexpr const char* kBillTable = "QDGCLJK";
inline constexpr const char* kQuotaTable = "DEGCLJK";

// The bill-code fill pass: "select id,QDH,DEH from QDGCLJK order by id" (editable), the columns it
// reads and writes. (The imports have checked the bill table's other columns before it: fetching
// MC, SM and DEHuansuan for every row, as the pass once did, cost a large import tens of
// milliseconds for nothing.)
std::string FillPassSql(SourceConnection& connection);
// The same rows in the same order for the legacy import by bill, selected by their rowids, with
// the three columns served from the loaded rows (SourceQuery::SetRowsSql).
SourceStatement LegacyFillPassStatement(SourceConnection& connection);

// Quantities are summed exactly (p2q_sum, the mirror's sum that does not depend on the order of
// the rows): a group's total is the same however its rows lie in the file.

// The bill groups: QDH, DEH and Sum(XL) As XL_Total of QDGCLJK grouped by QDH, DEH, in ascending
// QDH, then DEH, the bill row's empty DEH first.
std::string BillGroupsSql();

// The detail rows of a bill group: every column of the QDGCLJK rows whose QDH and DEH equal the
// two values bound, ordered by LCH.
std::string BillGroupDetailSql(SourceConnection& connection);
// The same rows in the same order for the legacy import by bill, selected by their rowids, with
// every column served from the loaded rows (SourceQuery::SetRowsSql).
SourceStatement LegacyBillGroupDetailStatement(SourceConnection& connection);

// The key pass: "select DEH from DEGCLJK order by DEH".
std::string KeyPassSql();

// The quota groups: DEH, MC, Mark, DEHuansuan and Sum(XL) As XL_Total of DEGCLJK grouped by the
// four, in order of Mark (then the other grouped columns).
std::string QuotaGroupsSql();

// The quota groups of the legacy import by quota, in order of DEH (then MC, DEHuansuan).
std::string LegacyQuotaGroupsSql();

// The detail rows of a quota group whose quota is in the rule library: LCH, DEH, MC, DEHuansuan,
// XL of the DEGCLJK rows whose DEH, MC and DEHuansuan equal the three values bound, by LCH.
std::string QuotaGroupDetailSql(SourceConnection& connection);

// The same for a quota that is not in the rule library: LCH, DEH, MC, XL by DEH and MC alone.
std::string MissingQuotaGroupDetailSql(SourceConnection& connection);

// The two detail statements of the legacy import by quota: the same rows in the same order, with
// the columns that import reads of them, LCH and XL. (The group's DEH, MC and DEHuansuan, equal to
// the values bound, were fetched for every one of a large import's rows for nothing.) They select
// the rows' rowids, and the columns are served from the loaded rows (SourceQuery::SetRowsSql).
SourceStatement LegacyQuotaGroupDetailStatement(SourceConnection& connection);
SourceStatement LegacyMissingQuotaGroupDetailStatement(SourceConnection& connection);

// Throws Error(NotFound) naming the table and the file when the source file has no table `table`,
// and naming the column, the table and the file when the table lacks one of `columns` (system
// texts; letter case ignored as the source engine ignores it). An import checks what it reads
// before it writes anything.
void RequireColumns(SourceConnection& connection, const char* table, const std::vector<std::string>& columns);

// Throws Error(Invalid) naming the file and table when `table` has an XL column that does not hold
// numbers: its quantities cannot be summed (the source engine refuses such a sum too).
void CheckQuantityColumn(SourceConnection& connection, const char* table);

// The key update: Mark = keyOf(DEH) on every DEGCLJK row whose DEH has a key (keyOf gives null
// for a code without one), in one statement over the table; in the mirror at once, in the file
// with the connection's next CommitWriteBacks.
void UpdateOrderKeys(SourceConnection& connection, const SourceConnection::ValueFor& keyOf);

}  // namespace p2q
