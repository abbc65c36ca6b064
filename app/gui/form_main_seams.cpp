/*
 * Builds the set of callables and values through which the main window reaches its file and folder
 * dialogs.
 */
#include "app/gui/form_main_seams.h"

#include "app/gui/file_picker.h"
#include "app/gui/folder_chooser.h"
#include "platform/fs/fs.h"

namespace p2q {

FormMainSeams PlatformSeams() {
    FormMainSeams seams;
    seams.pickFile = PickFile;
    seams.drives = DefaultDriveMap();
    // Captures its own copy of the drives, so they must be set first; a later change to
    // seams.drives does not reach the chooser.
    seams.browseForFolder = [drives = seams.drives](const std::string& title, const std::string& root,
                                                    std::string& path) {
        return BrowseForFolder(title, root, path, drives);
    };
    seams.executableFolder = ExecutableFolder();
    return seams;
}

}  // namespace p2q
