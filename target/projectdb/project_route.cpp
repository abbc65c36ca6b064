/*
 * Runs one project-database import by handing the same databases_ object to free functions that
 * create the project, code the mixes, import and close. Prepare has to succeed first, because the
 * later steps work on the connections it opened. The two imports share one shape and differ in the
 * source query and the function they call.
 */
#include "target/projectdb/project_route.h"

#include <utility>

#include "target/projectdb/import_by_bill.h"
#include "target/projectdb/import_by_quota.h"
#include "target/projectdb/mix_coding.h"

namespace p2q {

ProjectDbRoute::ProjectDbRoute(RouteInputs inputs, SourceQueries& source, Ui& ui)
    : inputs_(std::move(inputs)), source_(source), ui_(ui), databases_(ui.messages) {
    databases_.SetPump([&ui] { ui.pump.ProcessMessages(); });
    // Captures this, so the route must stay at its address as long as databases_ can call back.
    databases_.SetPathShown([this](std::string_view path) { return inputs_.Shown(path); });
}

bool ProjectDbRoute::Prepare() {
    return CreateProjectDatabase(databases_, inputs_.projectFolder, inputs_.ruleLibraryFolder, inputs_.projectNumber,
                                 [this] { return inputs_.CreateProjectFolder(); });
}

void ProjectDbRoute::CodeMixes() { CodeProjectMixes(databases_); }

ImportResult ProjectDbRoute::ImportByBill() {
    ImportResult result;
    {
        const LibraryReadScope reading(databases_.Library());
        result = ImportProjectByBill(databases_, source_.queryQdGcl, source_.adoQuery1, ui_);
    }
    // Runs after the inner block so that the read scope has ended; result is declared outside it
    // to survive.
    LetGoOfReads();
    return result;
}

ImportResult ProjectDbRoute::ImportByQuota() {
    ImportResult result;
    {
        const LibraryReadScope reading(databases_.Library());
        result = ImportProjectByQuota(databases_, source_.queryDeGcl, source_.adoQuery1, ui_);
    }
    LetGoOfReads();
    return result;
}

void ProjectDbRoute::LetGoOfReads() { databases_.LetGoOfLibraryReads([this] { ui_.pump.ProcessMessages(); }); }

void ProjectDbRoute::Close() noexcept { CloseProjectDatabases(databases_); }

}  // namespace p2q
