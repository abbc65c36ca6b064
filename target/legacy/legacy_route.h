#pragma once
// The legacy route (rule set "建筑2005") behind the route interface: the project is the pair of
// Paradox tables 001清单 and 001措施 in the project folder, the libraries are the Paradox tables
// 定额库, 资源库 and 项目库 of the rule library folder. The library is made ready (资源库 coded, the
// three tables opened) on a thread of its own from CodeMixes() on, while the import begins with
// the source (legacy_libraries_ahead.h); the import takes it when it needs it. The two project
// tables are open from OpenTables() to Close(); an import writes them when it has run to its end.
//
// An error of the route's steps that comes before the import has taken the library gives way to
// the library's own error, if it has one: that came first when the steps ran one after the other.

#include <memory>

#include "platform/paradox/px_table.h"
#include "target/legacy/legacy_libraries_ahead.h"
#include "target/route.h"

namespace p2q {

class LegacyRoute final : public Route {
public:
    LegacyRoute(RouteInputs inputs, SourceQueries& source, Ui& ui);

    // PrepareLegacyProject: the checks in their order, the folder with both tables, 000.GC and the
    // measures seed rows.
    bool Prepare() override;
    // Starts making the library ready: PrepareLegacyResources (资源库 rebuilt with PbVa and coded,
    // when it has no PbVa), then 定额库, 资源库 and 项目库 (TableDek, TableClk, TableXmk) opened.
    void CodeMixes() override;
    // 001清单 and 001措施.
    void OpenTables() override;
    // ImportLegacyByBill / ImportLegacyByQuota, then the project's tables written.
    ImportResult ImportByBill() override;
    ImportResult ImportByQuota() override;
    // The bill table, the measures table, then the library tables.
    void Close() noexcept override;

private:
    // Writes the project's tables once the import has run to its end.
    ImportResult Saved(ImportResult result);
    // Runs `step`; when it throws (a stop aside), the library's error is thrown in its place if
    // making the library ready failed.
    template <typename Step>
    auto LibraryErrorsFirst(Step step);
    // Whether the run imports rows, by bill ("清单") or by quota ("定额").
    bool ImportsRows() const;

    RouteInputs inputs_;
    SourceQueries& source_;
    Ui& ui_;
    std::unique_ptr<LegacyLibrariesAhead> libraries_;
    std::unique_ptr<ParadoxTable> bill_;
    std::unique_ptr<ParadoxTable> measures_;
};

}  // namespace p2q
