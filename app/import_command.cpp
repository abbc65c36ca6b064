#include "app/import_command.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/startup/windows_path.h"
#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "source/source_connection.h"
#include "source/source_query.h"
#include "target/legacy/legacy_route.h"
#include "target/project_inputs.h"
#include "target/projectdb/import_by_bill.h"
#include "target/projectdb/import_by_quota.h"
#include "target/projectdb/mix_coding.h"
#include "target/projectdb/project_databases.h"

namespace p2q {
namespace {

// The source connection and the three statements of the main window, for one run.
struct SourceSide {
    SourceConnection connPKPM;
    SourceQuery queryDeGcl{connPKPM, "QueryDeGcl"};
    SourceQuery queryQdGcl{connPKPM, "QueryQdGcl"};
    SourceQuery adoQuery1{connPKPM, "ADOQuery1"};
};

// Removes the project folder when this run created it; a folder that was there before is never
// touched. Says so when it cannot, since the next run with the same number would be refused.
void RemoveCreatedFolder(const std::string& folder, bool existedBefore, const DriveMap& drives,
                         MessageSink& messages) {
    if (existedBefore || !DirectoryExists(folder)) return;
    std::error_code error;
    std::filesystem::remove_all(NativePath(folder), error);
    if (error) {
        messages.PlainMessage("未完成的工程文件夹无法删除，请手工删除："_cp + WindowsPathOf(folder, drives) + "（" +
                              Cp936FromUtf8(error.message()) + "）");
    }
}

// The text of an error that ended the command: the data layers' texts are Chinese and name their
// files; one that is not (a platform's own text) gets a Chinese line in front of it.
std::string ErrorText(const std::exception& error, const std::string& sourceFile, const DriveMap& drives) {
    std::string text = WithWindowsPath(error.what(), sourceFile, drives);
    if (text.empty() || static_cast<unsigned char>(text.front()) < 0x80) {
        text = "导入未能完成，出现错误：\r\n"_cp + text;
    }
    return text;
}

// The import that the quantity basis names, reading the rule library in one transaction; nothing
// when the basis names none.
std::optional<ProjectImportResult> ImportByBasis(const ImportFields& fields, ProjectDatabases& databases,
                                                 SourceSide& source, Ui& ui) {
    const LibraryReadScope reading(databases.Library());
    if (fields.quantityBasis == "清单"_cp) return ImportProjectByBill(databases, source.queryQdGcl, source.adoQuery1, ui);
    if (fields.quantityBasis == "定额"_cp) return ImportProjectByQuota(databases, source.queryDeGcl, source.adoQuery1, ui);
    return std::nullopt;
}

ImportStatus RunProjectDatabaseRoute(const ImportFields& fields, const std::string& projectFolder,
                                     const std::string& ruleLibraryFolder, SourceSide& source, Ui& ui,
                                     ImportSummary& summary) {
    ProjectDatabases databases(ui.messages);
    databases.SetPump([&ui] { ui.pump.ProcessMessages(); });
    databases.SetPathShown([&fields](std::string_view path) { return WindowsPathOf(path, fields.drives); });
    if (!CreateProjectDatabase(databases, projectFolder, ruleLibraryFolder, fields.projectNumber)) {
        return ImportStatus::Refused;
    }
    CodeProjectMixes(databases);
    if (!fields.importItems) {
        CloseProjectDatabases(databases);
        return ImportStatus::Succeeded;
    }
    const std::optional<ProjectImportResult> imported = ImportByBasis(fields, databases, source, ui);
    const ProjectImportResult result = imported.value_or(ProjectImportResult());
    summary.groups = result.groups;
    summary.billRows = result.billRows;
    summary.measureRows = result.measureRows;
    summary.quotasMissing = result.quotasMissing;
    summary.mixesReplaced = result.mixesReplaced;
    if (imported && result.committed) ui.messages.InformationBox("说明: 工程导入完成!"_cp, "说明"_cp);
    CloseProjectDatabases(databases);
    return !imported || result.committed ? ImportStatus::Succeeded : ImportStatus::Failed;
}

// The legacy route (rule set "建筑2005"); the completion message follows only an import that ran
// to its end.
ImportStatus RunLegacyRoute(const ImportFields& fields, const std::string& savePath, const std::string& sourceFile,
                            const std::string& projectFolder, const std::string& ruleLibraryFolder, SourceSide& source,
                            Ui& ui, ImportSummary& summary) {
    LegacyInputs inputs;
    inputs.savePath = savePath;
    inputs.projectNumber = fields.projectNumber;
    inputs.sourceFile = sourceFile;
    inputs.quantityBasis = fields.quantityBasis;
    inputs.importItems = fields.importItems;
    inputs.importFormulas = fields.importFormulas;
    inputs.ruleLibrary = ruleLibraryFolder;
    inputs.project = projectFolder;
    inputs.shown = [&fields](std::string_view path) { return WindowsPathOf(path, fields.drives); };
    const LegacyRunResult result = RunLegacyRoute(inputs, source.queryQdGcl, source.queryDeGcl, ui);
    if (result.outcome == LegacyOutcome::Refused) return ImportStatus::Refused;
    summary.groups = result.counts.groups;
    summary.billRows = result.counts.billRows;
    summary.measureRows = result.counts.measureRows;
    summary.quotasMissing = result.counts.quotasMissing;
    summary.mixesReplaced = result.counts.mixesReplaced;
    if (result.outcome == LegacyOutcome::Imported) ui.messages.InformationBox("说明: 工程导入完成!"_cp, "说明"_cp);
    return ImportStatus::Succeeded;
}

ImportOutcome RunCommand(const ImportFields& fields, Ui& ui) {
    ImportOutcome outcome;
    // Both routes: nothing is created unless the project folder is a new folder in the save path.
    const std::string savePath = NativePathOf(fields.savePath, fields.drives);
    if (const std::string refusal = ProjectInputRefusal(savePath, fields.projectNumber); !refusal.empty()) {
        ui.messages.InformationBox(refusal, "说明"_cp);
        outcome.status = ImportStatus::Refused;
        return outcome;
    }
    const std::string ruleLibraryFolder = fields.executableFolder + "定额_"_cp + fields.ruleSet;
    const std::string projectFolder = JoinPath(savePath, fields.projectNumber);
    outcome.summary.projectFolder = projectFolder;
    const bool existedBefore = DirectoryExists(projectFolder);
    const std::string sourceFile = NativePathOf(fields.sourceFile, fields.drives);

    SourceSide source;
    source.connPKPM.SetFile(sourceFile);
    source.connPKPM.SetPump([&ui] { ui.pump.ProcessMessages(); });
    try {
        if (fields.ruleSetIndex == 1) {
            outcome.status = RunLegacyRoute(fields, savePath, sourceFile, projectFolder, ruleLibraryFolder, source, ui,
                                            outcome.summary);
        } else {
            outcome.status =
                RunProjectDatabaseRoute(fields, projectFolder, ruleLibraryFolder, source, ui, outcome.summary);
        }
    } catch (const std::exception& error) {
        ui.messages.ErrorMessage(ErrorText(error, sourceFile, fields.drives));
        outcome.status = ImportStatus::Failed;
    }
    outcome.summary.sourceNote = source.connPKPM.SourceNote();
    source.connPKPM.Close();
    if (!outcome.summary.sourceNote.empty()) {
        ui.messages.PlainMessage((outcome.status == ImportStatus::Succeeded ? "源文件未被修改（导入结果不受影响）："_cp
                                                                            : "源文件未被修改："_cp) +
                                 WithWindowsPath(outcome.summary.sourceNote, sourceFile, fields.drives));
    }
    if (outcome.status != ImportStatus::Succeeded) RemoveCreatedFolder(projectFolder, existedBefore, fields.drives, ui.messages);
    return outcome;
}

}  // namespace

ImportOutcome SpdSLClick(const ImportFields& fields, Ui& ui) {
    static bool running = false;
    if (running) return ImportOutcome{ImportStatus::Ignored, {}};
    running = true;
    struct Reset {
        ~Reset() { running = false; }
    } reset;
    return RunCommand(fields, ui);
}

}  // namespace p2q
