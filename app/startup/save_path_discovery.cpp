#include "app/startup/save_path_discovery.h"

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "pub/ini_file.h"

namespace p2q {

namespace {

// The installation folder around an executable in its "集成工具" folder, with its trailing
// separator; empty when the executable lies elsewhere.
std::string InstallationFolder(std::string_view executableFolder) {
    const std::string marker = "集成工具"_cp + kPathSeparator;
    const auto at = executableFolder.find(marker);
    if (at == std::string_view::npos) return std::string();
    return std::string(executableFolder.substr(0, at));
}

// The save path that the installation's Init.ini names, else its "用户文件" folder. The value is
// a Windows path when the software wrote it; it is mapped onto the drive folders so that the
// import can write there.
std::string InstallationSavePath(const std::string& installation, const DriveMap& drives) {
    const std::string value = ReadIniString(JoinPath(installation, "Init.ini"), "软件设置"_cp,
                                            "默认工程路径"_cp, "");
    if (!value.empty()) return PathOnDrive(value, drives);
    return installation + "用户文件"_cp;
}

}  // namespace

std::vector<std::string> UserFileFoldersOnDrive(std::string_view driveFolder) {
    static const std::string versions[] = {"清单2012"_cp, "清单V15"_cp};
    std::vector<std::string> found;
    for (const std::string& version : versions) {
        const std::string folder =
            JoinPath(JoinPath(JoinPath(driveFolder, "quelosoft"), version), "用户文件"_cp);
        // On a case-sensitive file system the folder may differ in letter case from the name
        // formed; the existing spelling is the one the import can create a project in.
        if (DirectoryExists(folder)) found.push_back(ResolvePath(folder));
    }
    return found;
}

SavePathDiscovery DiscoverSavePaths(const DriveMap& drives, std::string_view executableFolder) {
    SavePathDiscovery result;
    for (const auto& [letter, folder] : drives) {
        if (letter < 'C' || letter > 'Z') continue;
        for (std::string& path : UserFileFoldersOnDrive(folder)) result.items.push_back(std::move(path));
    }
    if (result.items.empty()) return result;
    const std::string installation = InstallationFolder(executableFolder);
    if (!installation.empty()) {
        result.fromInstallation = true;
        result.text = InstallationSavePath(installation, drives);
    }
    return result;
}

}  // namespace p2q
