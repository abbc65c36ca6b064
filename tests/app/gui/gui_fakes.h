/*
 * Lets a test drive the real main window while everything around it is scripted and recorded.
 * WindowHarness wires itself into the window through the seams: a call from the window is first
 * stored, then answered from what the test has set. Callbacks and answers are read at the time of
 * the call and may change while the window lives, whereas the drive map and the executable folder
 * are copied at creation. The harness must stay in place and outlive its window. FakeDrive adds
 * real folders on disk for such a drive map.
 */
#pragma once
// Recorders and fakes that stand in for the message boxes, the progress window, the dialogs and the
// core's commands while the window is tested.

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/form_main.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q::test {

struct RecordedMessage {
    std::string kind;  // "information", "plain", "error"
    std::string text;
    std::string caption;
};

class RecordingMessages : public MessageSink {
public:
    std::vector<RecordedMessage> shown;
    // Returns at once where a real box would wait for the user, so a test runs through without
    // anyone pressing a button.
    void InformationBox(const std::string& text, const std::string& caption) override {
        shown.push_back({"information", text, caption});
    }
    void PlainMessage(const std::string& text) override { shown.push_back({"plain", text, ""}); }
    void ErrorMessage(const std::string& text) override { shown.push_back({"error", text, ""}); }
};

struct ProgressCall {
    std::string caption, label;
    int base, maximum, position, mode;
};

class RecordingProgress : public ProgressSink {
public:
    std::vector<ProgressCall> calls;
    void ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                      int position, int mode) override {
        calls.push_back({caption, label, base, maximum, position, mode});
    }
};

class CountingPump : public MessagePump {
public:
    int pumped = 0;
    void ProcessMessages() override {
        ++pumped;
        // Real events are processed, so clicks and closes that are pending during a fake import
        // take effect as they would in a real run.
        QCoreApplication::processEvents();
    }
};

// Everything the window works with, recorded; answers are set by each test.
struct WindowHarness {
    RecordingMessages messages;
    RecordingProgress progress;
    CountingPump pump;

    std::vector<FileDialogRequest> fileRequests;
    // Used up from the front, one for each dialog. A nullopt in the queue also cancels, which
    // allows a cancelled dialog between two answered ones.
    std::deque<std::optional<std::string>> fileAnswers;  // empty: cancelled

    struct FolderRequest {
        std::string title, root, startPath;
    };
    std::vector<FolderRequest> folderRequests;
    std::optional<std::string> folderAnswer;  // nothing: cancelled

    std::vector<std::string> detected;  // files handed to the detection
    std::function<RuleSetGuess(std::string_view)> detect = [](std::string_view) { return RuleSetGuess{}; };

    std::vector<ImportFields> imports;
    std::function<void(const ImportFields&, Ui&)> duringImport = [](const ImportFields&, Ui&) {};

    DriveMap drives;
    std::string executableFolder = "/opt/pkpm2quelo/";

    // The callbacks capture this and the sinks are passed as pointers, so the window works
    // directly on the members of this harness.
    FormMainSeams Seams() {
        FormMainSeams seams;
        seams.runImport = [this](const ImportFields& fields, Ui& ui) {
            // Stored before the callback runs, so an import that throws, or one started from
            // within another, is counted too.
            imports.push_back(fields);
            duringImport(fields, ui);
            return ImportOutcome{ImportStatus::Succeeded, {}};
        };
        seams.detectRuleSet = [this](std::string_view file) {
            // Recorded first, so a file whose detection throws still appears in the list.
            detected.emplace_back(file);
            return detect(file);
        };
        seams.pickFile = [this](const FileDialogRequest& request) -> std::optional<std::string> {
            fileRequests.push_back(request);
            if (fileAnswers.empty()) return std::nullopt;
            auto answer = fileAnswers.front();
            fileAnswers.pop_front();
            return answer;
        };
        seams.browseForFolder = [this](const std::string& title, const std::string& root,
                                       std::string& path) {
            // The path is both input and output: it is stored here as the start folder before the
            // answer overwrites it.
            folderRequests.push_back({title, root, path});
            if (!folderAnswer) return false;
            path = *folderAnswer;
            return true;
        };
        seams.drives = drives;
        seams.executableFolder = executableFolder;
        seams.messages = &messages;
        seams.progress = &progress;
        seams.pump = &pump;
        return seams;
    }
    std::unique_ptr<TFormMain> Create() { return std::make_unique<TFormMain>(Seams()); }
};

// A drive folder C: below a temporary folder, with the user-file folders of the given versions.
class FakeDrive {
    // Has to be declared before folder, whose initializer reads it; members are initialized in the
    // order of declaration.
    TempDir temp_;

public:
    std::string folder = SystemPath(temp_.path());
    // Creates the folder on disk and returns its path. For "清单V15" that is quelosoft/清单V15/用户文件
    // below the drive folder, with the name converted from UTF-8 to code page 936 like the rest of
    // the path.
    std::string AddUserFiles(const char* versionUtf8) {
        const std::string path =
            JoinPath(JoinPath(JoinPath(folder, "quelosoft"), Cp936FromUtf8(versionUtf8)), "用户文件"_cp);
        std::filesystem::create_directories(NativePath(path));
        return path;
    }
};

// Types text the way an input method delivers it: one committed string, as for Chinese.
inline void TypeCommitted(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers the event before it returns, so the event can live on the stack and the
    // text is in place for the next line of the test.
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace p2q::test
