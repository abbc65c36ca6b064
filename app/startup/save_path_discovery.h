#pragma once
// The candidate save paths that the main window offers at start-up: the user-file folders of the
// two Quelo versions on every drive, and the default project path of the installation that the
// executable was started from.

#include <string>
#include <string_view>
#include <vector>

#include "app/startup/drive_map.h"

namespace p2q {

struct SavePathDiscovery {
    // The user-file folders found, drive by drive from C to Z, the 2012 version's before the V15
    // version's on each drive. Each is a path on this platform, so that an import can write there.
    std::vector<std::string> items;
    // True when the executable lies in an installation's "集成工具" folder (and some item was
    // found): `text` is then the save path to show, with no item selected. Otherwise the window
    // selects the item of the first rule set.
    bool fromInstallation = false;
    std::string text;
};

// The user-file folders of both versions under the drive folder `driveFolder` that exist, in
// version order. Never fails.
std::vector<std::string> UserFileFoldersOnDrive(std::string_view driveFolder);

// The save paths for an executable in `executableFolder` (system path with its trailing
// separator), probing only drives C to Z of `drives`. Never fails: missing folders and settings
// files give fewer results.
SavePathDiscovery DiscoverSavePaths(const DriveMap& drives, std::string_view executableFolder);

}  // namespace p2q
