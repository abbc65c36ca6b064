#pragma once
// A route: one storage generation's way from the source file to a new project. Rule set "建筑2013"
// takes the project-database route (target/projectdb/), rule set "建筑2005" the legacy route over
// Paradox tables (target/legacy/). A route is made for one run, with the window's fields, the
// source connection and its queries (which Prepare may use too), and the faces' seams. The import
// command runs its steps in this order, each at most once:
//
//   Prepare()         checks the inputs and lays out the new project; false: refused after the
//                     route's one message, and nothing more is done
//   CodeMixes()       gives the rule library's mixes their codes, once per library
//   OpenTables()      opens what the imports work on and Prepare() left closed
//   ImportByBill() or ImportByQuota()
//                     fills the project, when the window asks for an import and names the basis
//   Close()           closes what the route opened; on every path, also after an error
//
// What is all or nothing for the user is the command's, the same for every route: a project folder
// that a run created is removed again when the run does not succeed, and the completion message
// follows only an import that committed.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/ui.h"
#include "source/source_queries.h"
#include "target/rule_set.h"

namespace p2q {

// What the import command gives a route for one run: the window's fields and the two folders it
// forms from them (system texts).
struct RouteInputs {
    RuleSet ruleSet = RuleSet::Building2013;  // CmbDeGz
    std::string ruleLibraryFolder;            // the executable's folder, "定额_" and the rule set's name
    std::string projectFolder;                // the save path and the project number joined
    std::string savePath;                     // CmbQdGcPath
    std::string projectNumber;                // EditGcBh
    std::string sourceFile;                   // EditGclFile
    std::string quantityBasis;                // CmbGclGz: "清单" or "定额"
    bool importItems = true;                  // CheckBox1 "导入到分部分项"
    bool importFormulas = false;              // CheckBox2 "导入到算式工程量"
    // How messages name a path (a native system path): as the user knows it, in Windows form where
    // the window shows Windows paths; the path itself when unset.
    std::function<std::string(std::string_view)> pathShown;
    std::string Shown(std::string_view path) const { return pathShown ? pathShown(path) : std::string(path); }
};

// How one import ended, and what it wrote.
struct ImportResult {
    bool committed = false;   // the import ran to its end and its rows reached the project
    long groups = 0;          // groups of the grouped statement handled
    long billRows = 0;        // rows written into the bill table
    long measureRows = 0;     // quota rows placed among the measures
    long quotasMissing = 0;   // quota rows whose quota is not in the quota library
    long mixesReplaced = 0;   // quota rows whose mixes were replaced
};

class Route {
public:
    virtual ~Route() = default;

    // Checks the inputs and lays out the new project (CreateProjectDatabase, PrepareLegacyProject):
    // true when the project is ready; false after the route's one message, with nothing left open.
    // Throws Error for an error of the data layers.
    virtual bool Prepare() = 0;
    // Gives the rule library's mixes their codes, once per library (CodeProjectMixes,
    // PrepareLegacyResources). Shows its own messages; the run goes on either way.
    virtual void CodeMixes() = 0;
    // Opens what the imports work on and Prepare() left closed (the legacy route's library and
    // project tables); nothing by default. Throws Error when something cannot be opened.
    virtual void OpenTables() {}
    // Fills the project from the source's bill rows (QDGCLJK) or quota rows (DEGCLJK). A failure is
    // shown as the route's message and ends the import (uncommitted where the route can). Throws
    // Error for an error of the source file or of the data layers.
    virtual ImportResult ImportByBill() = 0;
    virtual ImportResult ImportByQuota() = 0;
    // Closes what the route opened; does nothing when nothing is open. Never throws.
    virtual void Close() noexcept = 0;
};

// The route of `inputs.ruleSet` for one run: it reads the source through `source` and shows its
// messages and progress through `ui`, both of which outlive it.
std::unique_ptr<Route> MakeRoute(const RouteInputs& inputs, SourceQueries& source, Ui& ui);

}  // namespace p2q
