#pragma once
// What the two project-database imports share: the formula lines of a group, the quota's lists, the
// quantity written and the progress window calls. Both report as an ImportResult (route.h).

#include <string>
#include <string_view>

#include "platform/text/text_list.h"
#include "platform/ui/ui.h"
#include "source/source_query.h"
#include "target/projectdb/project_databases.h"
#include "target/route.h"

namespace p2q {

// Clears `lines` and adds one formula line per row of `detail`, from its first row: the floor
// (LCH as the source renders it), "层", the material separator, XL, the separator, XL again. The
// query stands on its last row afterwards.
void CollectFormulaLines(SourceQuery& detail, TextList& lines);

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

// The quantity written for a group's XL_Total text divided by `factor`, in the general format with
// 15 significant digits; empty when XL_Total is empty (every quantity of the group absent). Throws
// Error(Invalid) when XL_Total is not a number.
std::string QuantityText(std::string_view xlTotal, double factor);

// The progress window of the imports: caption "正在导入,请稍候...", base 1.
class ImportProgress {
public:
    explicit ImportProgress(Ui& ui) : ui_(ui) {}
    ~ImportProgress() { Close(); }
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    void Open(long maximum);
    // Lets window messages through, then steps to `position`, showing it.
    void Step(long position);
    void Close();

private:
    Ui& ui_;
    long maximum_ = 0;
    bool open_ = false;
};

}  // namespace p2q
