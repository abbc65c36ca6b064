#include "target/projectdb/project_route.h"

#include <utility>

#include "target/projectdb/import_by_bill.h"
#include "target/projectdb/import_by_quota.h"
#include "target/projectdb/mix_coding.h"

namespace p2q {

ProjectDbRoute::ProjectDbRoute(RouteInputs inputs, Ui& ui)
    : inputs_(std::move(inputs)), ui_(ui), databases_(ui.messages) {
    databases_.SetPump([&ui] { ui.pump.ProcessMessages(); });
}

bool ProjectDbRoute::Prepare() {
    return CreateProjectDatabase(databases_, inputs_.projectFolder, inputs_.ruleLibraryFolder, inputs_.projectNumber);
}

void ProjectDbRoute::CodeMixes() { CodeProjectMixes(databases_); }

ImportResult ProjectDbRoute::ImportByBill(SourceQueries& source) {
    const LibraryReadScope reading(databases_.Library());
    return ImportProjectByBill(databases_, source.queryQdGcl, source.adoQuery1, ui_);
}

ImportResult ProjectDbRoute::ImportByQuota(SourceQueries& source) {
    const LibraryReadScope reading(databases_.Library());
    return ImportProjectByQuota(databases_, source.queryDeGcl, source.adoQuery1, ui_);
}

void ProjectDbRoute::Close() noexcept { CloseProjectDatabases(databases_); }

}  // namespace p2q
