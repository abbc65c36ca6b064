#pragma once
// What the main window works with, as replaceable parts: the real program binds the import
// command, the rule-set detection, the platform's dialogs and this machine's drives; the tests bind
// recorders and fakes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/gui/file_picker.h"
#include "app/import_command.h"
#include "app/startup/drive_map.h"
#include "platform/ui/ui.h"
#include "source/rule_set_detection.h"

namespace p2q {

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

// The platform's dialogs, this machine's drives and the executable's folder; no import command and
// no detection (the program binds those).
FormMainSeams PlatformSeams();

}  // namespace p2q
