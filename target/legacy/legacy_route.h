#pragma once
// The legacy route of the import command (rule set "建筑2005"), from the preparation to the
// closing of its tables: PrepareLegacyProject; PrepareLegacyResources; the three library tables
// and the two project tables opened; the import that the quantity basis names, when 导入到分部分项
// is ticked; every table closed, on every path.

#include "platform/ui/ui.h"
#include "source/source_query.h"
#include "target/import_counts.h"
#include "target/legacy/legacy_project.h"

namespace p2q {

enum class LegacyOutcome {
    Refused,   // the preparation refused the input and showed its message
    Prepared,  // the project was created; no import was asked for
    Imported,  // the project was created and the import ran to its end
};

struct LegacyRunResult {
    LegacyOutcome outcome = LegacyOutcome::Refused;
    ImportCounts counts;
};

// Runs the route with the source connection's two statements (QueryQdGcl, QueryDeGcl). Throws
// Error for what ends the command (the source file, a table, a settings file); the project folder
// is then the caller's to remove.
LegacyRunResult RunLegacyRoute(const LegacyInputs& inputs, SourceQuery& queryQdGcl, SourceQuery& queryDeGcl, Ui& ui);

}  // namespace p2q
