#pragma once
// What the two project-database imports share: the quota's lists and their material lines. Both
// report as an ImportResult (route.h); formula lines, quantities and the progress window are
// shared with the legacy route (group_quantities.h, import_progress.h).

#include <string>
#include <string_view>

#include "platform/text/text_list.h"
#include "platform/ui/ui.h"
#include "source/source_query.h"
#include "target/group_quantities.h"
#include "target/import_progress.h"
#include "target/projectdb/project_databases.h"
#include "target/route.h"

namespace p2q {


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
