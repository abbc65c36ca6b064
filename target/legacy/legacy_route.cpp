#include "target/legacy/legacy_route.h"

#include "platform/paradox/px_table.h"
#include "platform/text/codepage.h"
#include "target/legacy/legacy_import_by_bill.h"
#include "target/legacy/legacy_import_by_quota.h"
#include "target/legacy/legacy_libraries.h"
#include "target/legacy/legacy_mix_coding.h"
#include "target/names.h"

namespace p2q {

LegacyRunResult RunLegacyRoute(const ImportFields& fields, const LegacyFolders& folders, SourceQuery& queryQdGcl,
                               SourceQuery& queryDeGcl, Ui& ui) {
    LegacyRunResult result;
    if (!PrepareLegacyProject(fields, folders, queryQdGcl.Connection(), ui.messages)) return result;
    PrepareLegacyResources(folders.ruleLibrary, RebuildHooks{[&ui] { ui.pump.ProcessMessages(); }, {}});

    // Opened in this order; closed in the reverse order when they go out of scope.
    LegacyLibraries libraries(folders.ruleLibrary);
    ParadoxTable bill = ParadoxTable::Open(folders.project, LegacyTableNames().billTable);
    ParadoxTable measures = ParadoxTable::Open(folders.project, LegacyTableNames().measuresTable);
    result.outcome = LegacyOutcome::Prepared;
    if (!fields.importItems) return result;
    if (fields.quantityBasis == "清单"_cp) {
        result.counts = ImportLegacyByBill(bill, libraries, queryQdGcl, ui);
        result.outcome = LegacyOutcome::Imported;
    } else if (fields.quantityBasis == "定额"_cp) {
        result.counts = ImportLegacyByQuota(bill, measures, libraries, queryDeGcl, ui);
        result.outcome = LegacyOutcome::Imported;
    }
    return result;
}

}  // namespace p2q
