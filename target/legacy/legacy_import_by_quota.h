#pragma once
// The legacy import by quota: the source rows of DEGCLJK grouped by quota code become quota rows
// of 001清单, each division opened by a division row, while the quotas of scaffolding and formwork
// go into 001措施 after the first row whose 名称 names their section ("脚手架", "模板"). Quota rows
// are completed from 定额库 with their mixes converted, their material lines, their quantity
// scaled to the quota's unit and their floor-by-floor formula lines. Nothing is written into the
// source file.

#include <string_view>

#include "platform/paradox/px_table.h"
#include "platform/ui/ui.h"
#include "source/source_query.h"
#include "target/division.h"
#include "target/route.h"
#include "target/legacy/legacy_libraries_ahead.h"

namespace p2q {

// The division of a quota code: the first chapter ("0101" … "0114", "0201" … "0210") equal to the
// code's first four bytes; "补充分部" with an empty fee class when none is.
Division FindLegacyDivision(std::string_view quotaCode);

// Runs the import into `bill` (001清单) and `measures` (001措施) with `quotaQuery` (QueryDeGcl) on
// the source connection and a detail query of its own; takes `libraries` after the groups'
// statement, which works on the source alone. Shows no message. Before anything is
// written it checks the columns it reads and throws Error(NotFound) naming the column and the
// file; errors of the source or the tables end it with their Error, the rows posted so far staying.
// The result counts what was written; the route commits it (legacy_route.h).
ImportResult ImportLegacyByQuota(ParadoxTable& bill, ParadoxTable& measures, LegacyLibrariesAhead& libraries,
                                 SourceQuery& quotaQuery, Ui& ui);

}  // namespace p2q
