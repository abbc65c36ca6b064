#pragma once
// What both faces of the main window share and what needs no window system: the seams the window
// works with, the requests of its file dialogs, the folder its dialogs start in, and the texts of
// the window that are not a control's own. The Qt face (app/gui/) and the Win32 face (app/win32/)
// build their controls around these.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/import_command.h"
#include "app/startup/drive_map.h"
#include "platform/ui/ui.h"
#include "source/rule_set_detection.h"

namespace p2q {

// What a browse button asks of the file-open dialog (system texts). The filter has the form
// "description|pattern", as the browse buttons write it.
struct FileDialogRequest {
    std::string defaultExtension;  // ".tdb"
    std::string filter;            // "PKPM工程量接口文件(*.tdb)|*.tdb"
    std::string title;
    std::string startFolder;       // native folder the dialog opens in; empty: the dialog's own
};

// What the main window works with, as replaceable parts: the real program binds the import
// command, the rule-set detection, the platform's dialogs and this machine's drives; the tests bind
// recorders and fakes.
struct FormMainSeams {
    // Runs the import command with the window's fields; shows its own messages through the Ui.
    std::function<ImportOutcome(const ImportFields&, Ui&)> runImport;
    // Guesses the rule set of a source file; throws on an unreadable file.
    std::function<RuleSetGuess(std::string_view)> detectRuleSet;
    // The file-open dialog: the first chosen file, or nothing when cancelled.
    std::function<std::optional<std::string>(const FileDialogRequest&)> pickFile;
    // The folder chooser, starting at the folder in the last argument: true and the chosen folder
    // there (in Windows form), or false when cancelled.
    std::function<bool(const std::string& title, const std::string& root, std::string& path)>
        browseForFolder;
    DriveMap drives;
    std::string executableFolder;  // with its trailing separator
    // Null: the window's own message boxes, progress window and event loop.
    MessageSink* messages = nullptr;
    ProgressSink* progress = nullptr;
    MessagePump* pump = nullptr;
};

// The title of the main window, which the plain messages and the error display carry as well.
std::string ApplicationTitleText();

// The file-open dialogs of the source browse button (SpeedButton2) and the rebar browse button
// (SpeedButton1), without their start folder.
FileDialogRequest SourceFileRequest();
FileDialogRequest RebarFileRequest();

// The folder chooser of the save-path browse button (SpbSelPath): its title and the top of its tree.
std::string SavePathChooserTitle();
inline constexpr std::string_view kSavePathChooserRoot = "DESKTOP";

// The rule-set detection of the chosen source `file`, run through `runBeside` (the face's way of
// running work on a thread while its event loop turns). An error it ends with is shown by the
// error display, naming the file in Windows form, and gives nothing.
std::optional<RuleSetGuess> DetectShowingErrors(
    const FormMainSeams& seams, MessageSink& messages, const std::string& file,
    const std::function<RuleSetGuess(const std::function<RuleSetGuess()>&)>& runBeside);

// The folder a file dialog opens in: that of the file in the field (`fieldText`, as typed or shown,
// in Windows form or native), or the field's folder itself, else `lastChosenFolder`; empty when
// neither is known. Never fails.
std::string StartFolderFor(std::string_view fieldText, const std::string& lastChosenFolder,
                           const DriveMap& drives);

}  // namespace p2q
