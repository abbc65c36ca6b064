#include "app/import_command.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/startup/windows_path.h"
#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "source/source_queries.h"
#include "target/project_inputs.h"
#include "target/route.h"
#include "target/rule_library.h"

namespace p2q {
namespace {

// The route's inputs, with the paths made native where the window gave them in Windows form.
RouteInputs InputsOf(const ImportFields& fields) {
    RouteInputs inputs;
    inputs.ruleSet = fields.ruleSet;
    inputs.savePath = NativePathOf(fields.savePath, fields.drives);
    inputs.ruleLibraryFolder = RuleLibraryFolder(fields.executableFolder, fields.ruleSet);
    inputs.projectFolder = ProjectFolder(inputs.savePath, fields.projectNumber);
    inputs.projectNumber = fields.projectNumber;
    inputs.sourceFile = NativePathOf(fields.sourceFile, fields.drives);
    inputs.pathShown = [drives = fields.drives](std::string_view path) { return WindowsPathOf(path, drives); };
    inputs.quantityBasis = fields.quantityBasis;
    inputs.importItems = fields.importItems;
    inputs.importFormulas = fields.importFormulas;
    return inputs;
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

// Runs `step`; an error that ends it is shown like the platform's default error display, and the
// run has failed.
template <typename Step>
ImportStatus ShowingErrors(MessageSink& messages, const std::string& sourceFile, const DriveMap& drives, Step&& step) {
    try {
        return step();
    } catch (const std::exception& error) {
        messages.ErrorMessage(ErrorText(error, sourceFile, drives));
        return ImportStatus::Failed;
    }
}

// Closes the route when the run leaves it, on every path.
class RouteClosing {
public:
    explicit RouteClosing(Route& route) : route_(route) {}
    ~RouteClosing() { route_.Close(); }
    RouteClosing(const RouteClosing&) = delete;
    RouteClosing& operator=(const RouteClosing&) = delete;

private:
    Route& route_;
};

// The route's steps in their order (route.h): the import that the quantity basis names, when the
// window asks for one, and the completion message after an import that committed.
ImportStatus RunRoute(Route& route, const RouteInputs& inputs, Ui& ui, ImportSummary& summary) {
    if (!route.Prepare()) return ImportStatus::Refused;
    route.CodeMixes();
    route.OpenTables();
    if (!inputs.importItems) return ImportStatus::Succeeded;
    ImportResult result;
    if (inputs.quantityBasis == "清单"_cp) {
        result = route.ImportByBill();
    } else if (inputs.quantityBasis == "定额"_cp) {
        result = route.ImportByQuota();
    } else {
        return ImportStatus::Succeeded;  // a basis that names no import
    }
    summary.groups = result.groups;
    summary.billRows = result.billRows;
    summary.measureRows = result.measureRows;
    summary.quotasMissing = result.quotasMissing;
    summary.mixesReplaced = result.mixesReplaced;
    if (!result.committed) return ImportStatus::Failed;
    ui.messages.InformationBox("说明: 工程导入完成!"_cp, "说明"_cp);
    return ImportStatus::Succeeded;
}

// Removes the project folder when this run created it; a folder that was there before is never
// touched. Says so when it cannot, since the next run with the same number would be refused.
void RemoveCreatedFolder(const std::string& folder, bool existedBefore, const DriveMap& drives,
                         MessageSink& messages) {
    if (existedBefore || !DirectoryExists(folder)) return;
    std::error_code error;
    std::filesystem::remove_all(NativePath(folder), error);
    if (error) {
        messages.PlainMessage("未完成的工程文件夹无法删除，请手工删除："_cp + WindowsPathOf(folder, drives) + "（"_cp +
                              SystemErrorText(error) + "）"_cp);
    }
}

ImportOutcome RunCommand(const ImportFields& fields, Ui& ui) {
    ImportOutcome outcome;
    // Both routes: nothing is created unless the project folder is a new folder in the save path.
    const RouteInputs inputs = InputsOf(fields);
    if (const std::string refusal = ProjectInputRefusal(inputs.savePath, inputs.projectNumber); !refusal.empty()) {
        ui.messages.InformationBox(refusal, "说明"_cp);
        outcome.status = ImportStatus::Refused;
        return outcome;
    }
    outcome.summary.projectFolder = inputs.projectFolder;
    const bool existedBefore = DirectoryExists(inputs.projectFolder);
    const auto showingErrors = [&](auto&& step) {
        return ShowingErrors(ui.messages, inputs.sourceFile, fields.drives, step);
    };

    SourceQueries source;
    source.connPKPM.SetFile(inputs.sourceFile);
    source.connPKPM.SetPump([&ui] { ui.pump.ProcessMessages(); });
    outcome.status = showingErrors([&] {
        const std::unique_ptr<Route> route = MakeRoute(inputs, source, ui);
        const RouteClosing closing(*route);
        return RunRoute(*route, inputs, ui, outcome.summary);
    });
    // The source closes once its write-back has ended; what that write threw ends the run as an
    // error, and why it left the file unchanged is told once.
    outcome.status = showingErrors([&] {
        outcome.summary.sourceNote = source.connPKPM.SourceNote();
        source.connPKPM.Close();
        return outcome.status;
    });
    if (!outcome.summary.sourceNote.empty()) {
        ui.messages.PlainMessage((outcome.status == ImportStatus::Succeeded ? "源文件未被修改（导入结果不受影响）："_cp
                                                                            : "源文件未被修改："_cp) +
                                 WithWindowsPath(outcome.summary.sourceNote, inputs.sourceFile, fields.drives));
    }
    if (outcome.status != ImportStatus::Succeeded) {
        RemoveCreatedFolder(inputs.projectFolder, existedBefore, fields.drives, ui.messages);
    }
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
