/*
 * Supplies the file dialogs' texts and start folder, and runs the rule-set detection with its
 * failures turned into messages. The seams, drives and message sink come in as arguments and
 * nothing is kept between calls, so the functions need no set order.
 */
#include "app/form_main_common.h"

#include "app/startup/windows_path.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q {

std::string ApplicationTitleText() { return "PKPM工程量导入"_cp; }

FileDialogRequest SourceFileRequest() {
    return {".tdb", "PKPM工程量接口文件(*.tdb)|*.tdb"_cp, "打开PKPM算量工程文件"_cp, ""};
}

FileDialogRequest RebarFileRequest() {
    return {".FNM", "PKPM工程量接口文件(*.FNM)|*.FNM"_cp, "打开PKPM钢筋工程文件"_cp, ""};
}

std::string SavePathChooserTitle() { return "选择工程保存路径:"_cp; }

std::optional<RuleSetGuess> DetectShowingErrors(
    const FormMainSeams& seams, MessageSink& messages, const std::string& file,
    const std::function<RuleSetGuess(const std::function<RuleSetGuess()>&)>& runBeside) {
    try {
        // The function and the file name are copied into the work, so it relies on neither
        // reference while it runs on another thread.
        const auto detect = seams.detectRuleSet;
        return runBeside([detect, file] { return detect(file); });
    } catch (const std::exception& error) {
        messages.ErrorMessage(WithWindowsPath(error.what(), file, seams.drives));
    } catch (...) {
        messages.ErrorMessage("未知错误"_cp);
    }
    return std::nullopt;
}

std::string StartFolderFor(std::string_view fieldText, const std::string& lastChosenFolder,
                           const DriveMap& drives) {
    const std::string file = NativePathOf(Trim(fieldText), drives);
    if (!file.empty()) {
        // When the field names no folder, the part before its file name is tried; if that is
        // missing too, the last chosen folder stands in.
        const std::string folder = DirectoryExists(file) ? file : ExtractFilePath(file);
        if (DirectoryExists(folder)) return folder;
    }
    return lastChosenFolder;
}

}  // namespace p2q
