#pragma once
// What the two project-database imports share: the material lists of a quota row and the counts
// for the summary (formula lines, quantities and the progress window are shared with the legacy
// route: group_quantities.h, import_progress.h).

#include <string>
#include <string_view>

#include "platform/text/text_list.h"
#include "platform/ui/ui.h"
#include "source/source_query.h"
#include "target/group_quantities.h"
#include "target/import_progress.h"
#include "target/projectdb/project_databases.h"

namespace p2q {

// How one import ended, and what it wrote.
struct ProjectImportResult {
    bool committed = false;   // the import ran to its end and its rows reached the project database
    long groups = 0;          // groups of the grouped statement handled
    long billRows = 0;        // rows written into 清单表
    long measureRows = 0;     // quota rows placed in 措施表
    long quotasMissing = 0;   // quota rows whose quota is not in 定额库
    long mixesReplaced = 0;   // quota rows whose mixes were replaced
};

// The lists one quota row needs: its resource list (then its formula lines), the mixes replaced,
// and its material lines.
struct QuotaLists {
    TextList working, replacements, materials;
};

// For the quota row of `table` whose Sort is `sort`, just filled from 定额库: reads its resource
// list back from the project database into `lists.working`, finds the mixes that `conversion`
// replaces and builds the material lines. False when the row cannot be read back.
bool BuildQuotaMaterials(ProjectDatabases& databases, const std::string& table, int sort,
                         std::string_view conversion, QuotaLists& lists);

}  // namespace p2q
