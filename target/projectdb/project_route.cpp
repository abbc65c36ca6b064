#include "target/projectdb/project_route.h"

#include <utility>

#include "target/projectdb/import_by_bill.h"
#include "target/projectdb/import_by_quota.h"
#include "target/projectdb/mix_coding.h"

namespace p2q {

ProjectDbRoute::ProjectDbRoute(RouteInputs inputs, SourceQueries& source, Ui& ui)
    : inputs_(std::move(inputs)), source_(source), ui_(ui), databases_(ui.messages) {
    databases_.SetPump([&ui] { ui.pump.ProcessMessages(); });
    databases_.SetPathShown(inputs_.pathShown);
}

bool ProjectDbRoute::Prepare() {
    return CreateProjectDatabase(databases_, inputs_.projectFolder, inputs_.ruleLibraryFolder, inputs_.projectNumber);
}

void ProjectDbRoute::CodeMixes() { CodeProjectMixes(databases_); }

ImportResult ProjectDbRoute::ImportByBill() {
    const LibraryReadScope reading(databases_.Library());
    return ImportProjectByBill(databases_, source_.queryQdGcl, source_.adoQuery1, ui_);
}

ImportResult ProjectDbRoute::ImportByQuota() {
    const LibraryReadScope reading(databases_.Library());
    return ImportProjectByQuota(databases_, source_.queryDeGcl, source_.adoQuery1, ui_);
}

void ProjectDbRoute::Close() noexcept { CloseProjectDatabases(databases_); }

}  // namespace p2q
