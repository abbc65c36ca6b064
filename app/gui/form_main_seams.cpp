#include "app/gui/form_main_seams.h"

#include "app/gui/folder_chooser.h"
#include "platform/fs/fs.h"

namespace p2q {

FormMainSeams PlatformSeams() {
    FormMainSeams seams;
    seams.pickFile = PickFile;
    seams.browseForFolder = BrowseForFolder;
    seams.drives = DefaultDriveMap();
    seams.executableFolder = ExecutableFolder();
    return seams;
}

}  // namespace p2q
