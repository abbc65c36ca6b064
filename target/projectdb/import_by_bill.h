#pragma once
// The project-database import by bill: every bill item of QDGCLJK becomes an item row of 清单表,
// followed by one description row per line of its description and one quota row per quota code
// used under it; item rows are completed from 项目库, quota rows from 定额库 with their mixes
// converted, their material lines, their quantity scaled to the quota's unit and their
// floor-by-floor formula lines. Everything is written in one transaction: a stopped import leaves
// nothing in the project database. The bill-code fill pass before it writes into the source file
// and stays.

#include "platform/ui/ui.h"
#include "source/source_query.h"
#include "target/projectdb/import_common.h"
#include "target/projectdb/project_databases.h"

namespace p2q {

// Runs the import with `groupQuery` (QueryQdGcl) and `detailQuery` (ADOQuery1) on the source
// connection. Failures are shown as plain messages and end the import uncommitted. Throws Error
// for errors of the source file.
ImportResult ImportProjectByBill(ProjectDatabases& databases, SourceQuery& groupQuery,
                                        SourceQuery& detailQuery, Ui& ui);

}  // namespace p2q
