#pragma once
// The platform's own dialogs of the main window: the file-open dialog of the browse buttons and the
// shell's folder browser of the save-path button.

#include <optional>
#include <string>

#include "app/form_main_common.h"

namespace p2q::win32 {

// The file-open dialog (several files may be selected, the current folder left unchanged, no
// read-only box, resizable): the first chosen file, or nothing when the user cancelled.
std::optional<std::string> PickFile(const FileDialogRequest& request);

// The shell's folder browser, owned by the active window, opened a third of the way across and
// down the screen: `title` above the tree, `root` a shell display name for the top of the tree
// ("DESKTOP", which names no item below the desktop, starts at the desktop itself), `path` the
// folder to select when it opens (may be empty or name nothing). True and the chosen folder's path
// in `path` when the user chose a folder; false and `path` unchanged when the user cancelled or the
// shell is not available. Texts are system texts.
bool BrowseForFolder(const std::string& title, const std::string& root, std::string& path);

}  // namespace p2q::win32
