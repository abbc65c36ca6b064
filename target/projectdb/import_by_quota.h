#pragma once
// The project-database import by quota: the source rows of DEGCLJK grouped by quota become quota
// rows of 清单表, each division opened by a division row, while the quotas of scaffolding and
// formwork go into 措施表 in front of their anchor rows ("011702", "011703"). Quota rows are
// completed from 定额库 with their mixes converted, their material lines, their quantity scaled to
// the quota's unit and their floor-by-floor formula lines, all in one transaction. The key pass
// before it writes the order key of every quota code into DEGCLJK.Mark of the source file.

#include <string>
#include <string_view>

#include "platform/ui/ui.h"
#include "source/source_query.h"
#include "target/division.h"
#include "target/projectdb/import_common.h"
#include "target/projectdb/project_databases.h"

namespace p2q {

// The division of a quota code: the first division whose prefix ("A1-" … "A22-", the "-"
// included) begins the code.
Division FindDivision(std::string_view quotaCode);

// The order key of a quota code: chapter number and item number padded to 2 and 4 digits
// (A1-1 gives 010001, A10-23 gives 100023); empty for a code without "-".
std::string OrderKey(std::string_view quotaCode);

// Runs the import with `quotaQuery` (QueryDeGcl) and `detailQuery` (ADOQuery1) on the source
// connection. Failures are shown as plain messages and end the import uncommitted. Throws Error
// for errors of the source file.
ImportResult ImportProjectByQuota(ProjectDatabases& databases, SourceQuery& quotaQuery,
                                         SourceQuery& detailQuery, Ui& ui);

}  // namespace p2q
