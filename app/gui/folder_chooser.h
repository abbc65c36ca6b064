#pragma once
// The folder chooser: a tree of folders whose roots are the drives, opened a third of the way
// across and down the screen at the folder given, showing folders only and allowing new ones.

#include <string>

#include "app/startup/drive_map.h"

namespace p2q {

// Lets the user pick a folder. `title` is shown above the folder tree; `root` names the top of the
// tree: "DESKTOP" (or any text that names no folder) shows the drives of `drives` as the roots
// ("/" when there are none), a folder shows that folder alone. `path` is the folder to start in
// (Windows form or native; may be empty or name nothing) and receives the chosen folder in Windows
// form through `drives` ("C:\" for a drive itself). Returns true when a folder was chosen, false
// when the user cancelled (`path` unchanged). Texts are system texts; never fails.
bool BrowseForFolder(const std::string& title, const std::string& root, std::string& path,
                     const DriveMap& drives);

}  // namespace p2q
