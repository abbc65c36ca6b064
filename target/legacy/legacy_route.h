#pragma once
// The legacy route (rule set "建筑2005") behind the route interface: the project is the pair of
// Paradox tables 001清单 and 001措施 in the project folder, the libraries are the Paradox tables
// 定额库, 资源库 and 项目库 of the rule library folder. The library tables and the two project tables
// are open from OpenTables() to Close(); an import writes the project's tables when it has run to
// its end.

#include <memory>

#include "platform/paradox/px_table.h"
#include "target/legacy/legacy_libraries.h"
#include "target/route.h"

namespace p2q {

class LegacyRoute final : public Route {
public:
    LegacyRoute(RouteInputs inputs, SourceQueries& source, Ui& ui);

    // PrepareLegacyProject: the checks in their order, the folder with both tables, 000.GC and the
    // measures seed rows.
    bool Prepare() override;
    // PrepareLegacyResources: 资源库 rebuilt with PbVa and coded, when it has no PbVa.
    void CodeMixes() override;
    // 定额库, 资源库 and 项目库 (TableDek, TableClk, TableXmk), then 001清单 and 001措施.
    void OpenTables() override;
    // ImportLegacyByBill / ImportLegacyByQuota, then the project's tables written.
    ImportResult ImportByBill() override;
    ImportResult ImportByQuota() override;
    // The bill table, the measures table, then the library tables.
    void Close() noexcept override;

private:
    // Writes the project's tables once the import has run to its end.
    ImportResult Saved(ImportResult result);

    RouteInputs inputs_;
    SourceQueries& source_;
    Ui& ui_;
    std::unique_ptr<LegacyLibraries> libraries_;
    std::unique_ptr<ParadoxTable> bill_;
    std::unique_ptr<ParadoxTable> measures_;
};

}  // namespace p2q
