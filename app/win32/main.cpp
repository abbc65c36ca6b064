// pkpm2quelo.exe: the window, native Win32. Started without arguments; closing the window ends the
// program.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>

#include <exception>

#include "app/import_command.h"
#include "app/win32/dialogs.h"
#include "app/win32/form_main.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui.h"
#include "platform/fs/fs.h"
#include "source/rule_set_detection.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    using namespace p2q;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The shell's folder browser of the new style wants OLE on this thread.
    const bool ole = SUCCEEDED(OleInitialize(nullptr));
    int status = 0;
    try {
        FormMainSeams seams;
        seams.runImport = SpdSLClick;
        seams.detectRuleSet = DetectRuleSet;
        seams.pickFile = win32::PickFile;
        seams.browseForFolder = [](const std::string& title, const std::string& root, std::string& path) {
            return win32::BrowseForFolder(title, root, path);
        };
        seams.drives = DefaultDriveMap();
        seams.executableFolder = ExecutableFolder();
        win32::TFormMain form(std::move(seams));
        form.Show(showCommand);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (IsDialogMessageW(form.Handle, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        status = static_cast<int>(message.wParam);
    } catch (const std::exception& error) {
        // An error during start-up is shown like any other, and the program ends.
        win32::MessageBoxSystem(nullptr, error.what(), ApplicationTitleText(), MB_OK | MB_ICONERROR);
        status = 1;
    }
    if (ole) OleUninitialize();
    return status;
}
