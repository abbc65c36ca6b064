#include "target/legacy/legacy_route.h"

#include "platform/paradox/px_table.h"
#include "platform/text/codepage.h"
#include "target/legacy/legacy_import_by_bill.h"
#include "target/legacy/legacy_import_by_quota.h"
#include "target/legacy/legacy_libraries.h"
#include "target/legacy/legacy_mix_coding.h"
#include "target/names.h"

namespace p2q {

LegacyRunResult RunLegacyRoute(const LegacyInputs& inputs, SourceQuery& queryQdGcl, SourceQuery& queryDeGcl, Ui& ui) {
    LegacyRunResult result;
    if (!PrepareLegacyProject(inputs, queryQdGcl.Connection(), ui.messages)) return result;
    PrepareLegacyResources(inputs.ruleLibrary, RebuildHooks{[&ui] { ui.pump.ProcessMessages(); }, {}});

    // Opened in this order; closed in the reverse order when they go out of scope.
    LegacyLibraries libraries(inputs.ruleLibrary);
    ParadoxTable bill = ParadoxTable::Open(inputs.project, LegacyTableNames().billTable);
    ParadoxTable measures = ParadoxTable::Open(inputs.project, LegacyTableNames().measuresTable);
    result.outcome = LegacyOutcome::Prepared;
    if (!inputs.importItems) return result;
    // The project's tables are new: their rows are written once the import has run to its end (a
    // run that does not get there removes the project anyway), not record by record.
    bill.HoldWrites();
    measures.HoldWrites();
    if (inputs.quantityBasis == "清单"_cp) {
        result.counts = ImportLegacyByBill(bill, libraries, queryQdGcl, ui);
        result.outcome = LegacyOutcome::Imported;
    } else if (inputs.quantityBasis == "定额"_cp) {
        result.counts = ImportLegacyByQuota(bill, measures, libraries, queryDeGcl, ui);
        result.outcome = LegacyOutcome::Imported;
    }
    ui.pump.ProcessMessages();
    measures.Save();
    ui.pump.ProcessMessages();
    bill.Save();
    return result;
}

}  // namespace p2q
