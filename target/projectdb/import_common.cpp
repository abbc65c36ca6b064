/*
 * Turns the resource list of a freshly filled quota row into its material lines: it reads the list
 * back by table and Sort, then finds the replaced mixes, then builds the lines from both.
 */
#include "target/projectdb/import_common.h"

#include <climits>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "platform/text/number_format.h"
#include "platform/text/text.h"
#include "target/names.h"
#include "target/projectdb/library_lookups.h"
#include "target/projectdb/mix_coding.h"

namespace p2q {

bool BuildQuotaMaterials(ProjectDatabases& databases, const std::string& table, int sort,
                         std::string_view conversion, QuotaLists& lists) {
    SqliteStatement readBack =
        databases.Project()->Prepare("select Sort,材料 from "_cp + table + " where Sort=?", {std::to_string(sort)});
    // Returns before any list is touched, so after false they still hold what the previous quota
    // left in them.
    if (!readBack.Found()) return false;
    lists.working.SetText(readBack.TextByName(ProjectNames().materials));
    readBack.Finalize();
    FindProjectMixReplacements(databases, lists.working, lists.replacements, conversion);
    BuildProjectMaterialLines(databases, lists.working, lists.replacements, lists.materials, 1);
    return true;
}

}  // namespace p2q
