#include "app/import_command.h"

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <system_error>

#include "app/startup/windows_path.h"
#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "source/source_loader.h"
#include "source/source_queries.h"
#include "source/statements.h"
#include "target/project_inputs.h"
#include "target/project_staging.h"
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
// files, a file of the new project as a file of its project folder; one that is not (a platform's
// own text) gets a Chinese line in front of it.
std::string ErrorText(const std::exception& error, const RouteInputs& inputs, const DriveMap& drives) {
    std::string text = inputs.staging ? inputs.staging->Shown(error.what()) : std::string(error.what());
    text = WithWindowsPath(WithWindowsPath(std::move(text), inputs.sourceFile, drives), inputs.projectFolder, drives);
    if (text.empty() || static_cast<unsigned char>(text.front()) < 0x80) {
        text = "导入未能完成，出现错误：\r\n"_cp + text;
    }
    return text;
}

// Runs `step`; an error that ends it is shown like the platform's default error display, and the
// run has failed; a stop that the face asked for ends it without a message.
template <typename Step>
ImportStatus ShowingErrors(MessageSink& messages, const RouteInputs& inputs, const DriveMap& drives, Step&& step) {
    try {
        return step();
    } catch (const StopRequested&) {
        return ImportStatus::Stopped;
    } catch (const std::exception& error) {
        messages.ErrorMessage(ErrorText(error, inputs, drives));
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
// window asks for one. `announce` is set for an import that committed: the completion message
// follows once the project is in place.
ImportStatus RunRoute(Route& route, const RouteInputs& inputs, SourceConnection& source, ImportSummary& summary,
                      bool& announce) {
    // The table the import reads first loads on a second thread, from the moment the preparation
    // has read the file, while the project and the library are made ready.
    if (inputs.importItems) {
        if (inputs.quantityBasis == "清单"_cp) source.Preload(kBillTable);
        if (inputs.quantityBasis == "定额"_cp) source.Preload(kQuotaTable);
    }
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
    announce = true;
    return ImportStatus::Succeeded;
}

// The save path must take the new project's folder; a message naming it, as for the other refused
// inputs, when it cannot. Empty when the staging folder has been made.
std::string StagingRefusal(ProjectStaging& staging, const RouteInputs& inputs) {
    try {
        staging.Create();
        return {};
    } catch (const Error& error) {
        return "工程保存路径 "_cp + inputs.pathShown(inputs.savePath) + " 无法写入新的工程文件夹，请另选工程保存路径！\r\n（"_cp +
               error.what() + "）"_cp;
    }
}

// Runs `work` on a thread of its own while this one turns `pump` every few milliseconds, for a
// step that waits on the disk once nothing may stop the run any more: a stop asked for meanwhile
// comes too late and goes unheeded. Without a thread, runs it here.
void RunWhileTurning(const std::function<void()>& work, MessagePump& pump) {
    std::future<void> done;
    try {
        done = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        work();
        return;
    }
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        try {
            pump.ProcessMessages();
        } catch (const StopRequested&) {
        }
    }
    done.get();
}

// Puts a successful run in place: the project under its number, then the source's write-backs
// (after the project's own commit, which the import has made). A source that cannot take them is
// told of in the summary; the run has succeeded all the same.
ImportStatus PutInPlace(ProjectStaging& staging, SourceConnection& source, ImportSummary& summary, MessagePump& pump) {
    staging.Commit();
    // The run has succeeded now: whatever the source meets leaves it unchanged, and is told of.
    // The new copy's rename over a large file and the sync of its folder take tens of
    // milliseconds: the window answers meanwhile.
    RunWhileTurning(
        [&source, &summary] {
            try {
                source.CommitWriteBacks();
                summary.sourceNote = source.SourceNote();
            } catch (const std::exception& error) {
                source.DropWriteBacks();
                summary.sourceNote = error.what();
            }
        },
        pump);
    try {
        source.Close();  // nothing is being written any more
    } catch (const std::exception&) {
    }
    return ImportStatus::Succeeded;
}

// Takes back whatever a run that did not succeed made: the staging folder and the source's new
// copy. Says so when the folder cannot be removed (a later run removes it too).
void TakeBack(ProjectStaging& staging, SourceConnection& source, const DriveMap& drives, MessageSink& messages) {
    source.DropWriteBacks();
    try {
        source.Close();  // nothing is being written any more: nothing to throw
    } catch (const std::exception&) {
    }
    const std::string folder = staging.Folder();
    if (!staging.Abandon()) {
        messages.PlainMessage("未完成的工程文件夹无法删除，请手工删除："_cp + WindowsPathOf(folder, drives));
    }
}

ImportOutcome RunCommand(const ImportFields& fields, Ui& ui) {
    ImportOutcome outcome;
    RouteInputs inputs = InputsOf(fields);
    if (const std::string refusal = ProjectInputRefusal(inputs.savePath, inputs.projectNumber); !refusal.empty()) {
        ui.messages.InformationBox(refusal, "说明"_cp);
        outcome.status = ImportStatus::Refused;
        return outcome;
    }
    outcome.summary.projectFolder = inputs.projectFolder;

    ProjectStaging staging(inputs.projectFolder);
    staging.RemoveLeftovers();
    RemoveAbandonedSourceCopies(inputs.sourceFile);
    if (const std::string refusal = StagingRefusal(staging, inputs); !refusal.empty()) {
        ui.messages.InformationBox(refusal, "说明"_cp);
        outcome.status = ImportStatus::Refused;
        return outcome;
    }
    inputs.staging = &staging;
    const auto showingErrors = [&](auto&& step) { return ShowingErrors(ui.messages, inputs, fields.drives, step); };

    SourceQueries source;
    SourceConnection& connection = source.connPKPM;
    connection.SetFile(inputs.sourceFile);
    connection.SetPump([&ui] { ui.pump.ProcessMessages(); });
    bool announce = false;
    outcome.status = showingErrors([&] {
        const std::unique_ptr<Route> route = MakeRoute(inputs, source, ui);
        const RouteClosing closing(*route);
        ImportStatus status = RunRoute(*route, inputs, connection, outcome.summary, announce);
        if (status == ImportStatus::Succeeded) {
            // The route's tables are let go of while the window still answers. The source's new
            // copy is ready and a stop asked for by now is still in time: from here on the run is
            // put in place, and a stop no longer heeded.
            route->Close();
            connection.FinishWriteBacks();
            ui.pump.ProcessMessages();
        }
        return status;
    });
    connection.SetPump({});
    if (outcome.status == ImportStatus::Succeeded) {
        outcome.status = showingErrors([&] { return PutInPlace(staging, connection, outcome.summary, ui.pump); });
    }
    if (outcome.status != ImportStatus::Succeeded) {
        TakeBack(staging, connection, fields.drives, ui.messages);
        return outcome;
    }
    if (announce) ui.messages.InformationBox("说明: 工程导入完成!"_cp, "说明"_cp);
    if (!outcome.summary.sourceNote.empty()) {
        ui.messages.PlainMessage("源文件未被修改（导入结果不受影响）："_cp +
                                 WithWindowsPath(outcome.summary.sourceNote, inputs.sourceFile, fields.drives));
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
