#pragma once
// The folder chooser: the platform's folder browser, opened a third of the way across and down the
// screen, showing folders only and allowing new ones.

#include <string>

namespace p2q {

// Lets the user pick a folder. `title` is shown above the folders; `root` names the top folder
// (a name that is no folder, such as "DESKTOP", starts at the user's home); `path` is the folder
// to start in (may be empty) and receives the chosen folder. Returns true when a folder was chosen,
// false when the user cancelled (`path` unchanged). Texts are system texts; never fails.
bool BrowseForFolder(const std::string& title, const std::string& root, std::string& path);

}  // namespace p2q
