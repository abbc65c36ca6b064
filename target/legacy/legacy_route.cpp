#include "target/legacy/legacy_route.h"

#include <utility>

#include "platform/fs/afterwards.h"
#include "platform/text/codepage.h"
#include "target/legacy/legacy_import_by_bill.h"
#include "target/legacy/legacy_import_by_quota.h"
#include "target/legacy/legacy_mix_coding.h"
#include "target/legacy/legacy_project.h"
#include "target/names.h"

namespace p2q {

LegacyRoute::LegacyRoute(RouteInputs inputs, SourceQueries& source, Ui& ui)
    : inputs_(std::move(inputs)), source_(source), ui_(ui) {}

template <typename Step>
auto LegacyRoute::LibraryErrorsFirst(Step step) {
    try {
        return step();
    } catch (const StopRequested&) {
        throw;
    } catch (...) {
        libraries_->FirstError();
        throw;
    }
}

bool LegacyRoute::Prepare() { return PrepareLegacyProject(inputs_, source_.connPKPM, ui_.messages); }

void LegacyRoute::CodeMixes() {
    // An import has the lines of its quotas composed ahead.
    libraries_ = std::make_unique<LegacyLibrariesAhead>(inputs_.ruleLibraryFolder, ImportsRows());
}

bool LegacyRoute::ImportsRows() const {
    return inputs_.importItems && (inputs_.quantityBasis == "清单"_cp || inputs_.quantityBasis == "定额"_cp);
}

void LegacyRoute::OpenTables() {
    LibraryErrorsFirst([this] {
        bill_ = std::make_unique<ParadoxTable>(ParadoxTable::Open(inputs_.BuildFolder(), LegacyTableNames().billTable));
        measures_ = std::make_unique<ParadoxTable>(ParadoxTable::Open(inputs_.BuildFolder(), LegacyTableNames().measuresTable));
    });
    // The project's tables are new: their rows are written once the import has run to its end (a
    // run that does not get there removes the project), not record by record.
    bill_->HoldWrites();
    measures_->HoldWrites();
    // A run that imports nothing still leaves the library coded.
    if (!ImportsRows()) libraries_->Take([this] { ui_.pump.ProcessMessages(); });
}

ImportResult LegacyRoute::ImportByBill() {
    return Saved(LibraryErrorsFirst([this] { return ImportLegacyByBill(*bill_, *libraries_, source_.queryQdGcl, ui_); }));
}

ImportResult LegacyRoute::ImportByQuota() {
    return Saved(LibraryErrorsFirst(
        [this] { return ImportLegacyByQuota(*bill_, *measures_, *libraries_, source_.queryDeGcl, ui_); }));
}

ImportResult LegacyRoute::Saved(ImportResult result) {
    const auto turn = [this] { ui_.pump.ProcessMessages(); };
    turn();
    measures_->Save(turn);
    turn();
    bill_->Save(turn);
    libraries_->LetGo(turn);
    result.committed = true;
    return result;
}

void LegacyRoute::Close() noexcept {
    bill_.reset();
    measures_.reset();
    // The library's thread ends here, whatever ended the run (a rebuild of 资源库 that a failed run
    // began is over before the run says so); its tables and indexes, which hold no file, are freed
    // on a thread of their own (afterwards.h): freeing them here held the end of a large import for
    // milliseconds.
    if (libraries_) libraries_->Finish();
    LetGoAfterwards(libraries_);
}

}  // namespace p2q
