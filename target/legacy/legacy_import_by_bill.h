#pragma once
// The legacy import by bill: every bill item of QDGCLJK becomes an item row of 001清单, followed by
// one description row per line of its description and one quota row per quota code used under it;
// item rows are completed from 项目库, quota rows from 定额库 with their mixes converted, their
// material lines, their quantity scaled to the quota's unit and their floor-by-floor formula
// lines. Rows are appended and posted one by one. The bill-code fill pass before it writes into
// the source file.

#include "platform/paradox/px_table.h"
#include "platform/ui/ui.h"
#include "source/source_query.h"
#include "target/route.h"
#include "target/legacy/legacy_libraries_ahead.h"

namespace p2q {

// Runs the import into `bill` (open on 001清单) with `groupQuery` (QueryQdGcl) on the source
// connection and a detail query of its own; takes `libraries` after the fill pass and the groups'
// statement, which work on the source alone. Shows no message. Before anything is written it checks
// the columns it reads (编号 only when a quota of the source is not in 定额库) and throws
// Error(NotFound) naming the column and the file; errors of the source or the tables end it with
// their Error, the rows posted so far staying in `bill`. The result counts what was written; the
// route commits it (legacy_route.h).
ImportResult ImportLegacyByBill(ParadoxTable& bill, LegacyLibrariesAhead& libraries, SourceQuery& groupQuery, Ui& ui);

}  // namespace p2q
