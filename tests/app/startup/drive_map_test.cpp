/*
 * Checks how Windows paths are turned into paths of the host system. A DriveMap leads from an
 * upper-case drive letter to a root folder, and PathOnDrive swaps the drive part for that root and
 * adapts the separators. On Windows the map holds the machine's own drives; elsewhere it is read
 * from the dosdevices links of a Wine prefix, so only one half of the tests is compiled. Each test
 * builds its own map or temporary prefix, and those that depend on the environment set it through
 * ScopedEnv.
 */
#include "app/startup/drive_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {
namespace fs = std::filesystem;

#ifdef _WIN32

// On Windows the drives are the machine's own: their roots, "C:\" and so on.
TEST(DriveMapTest, DefaultDriveMapIsTheDrivesThatAreThere) {
    const DriveMap drives = DefaultDriveMap();
    ASSERT_EQ(drives.count('C'), 1u);
    EXPECT_EQ(drives.at('C'), "C:\\");
    for (const auto& [letter, root] : drives) EXPECT_EQ(root, std::string(1, letter) + ":\\");
}

TEST(DriveMapTest, PathOnDriveKeepsWindowsPathsWithTheirOwnSeparators) {
    const DriveMap drives = {{'C', "C:\\"}};
    // A lower-case letter becomes upper-case, slashes become backslashes, and a bare "C:" gains
    // the root's backslash. A letter without an entry leaves the path as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\quelosoft\\清单2012\\用户文件"_cp, "C:\\quelosoft\\清单2012\\用户文件"_cp},
        {"c:/projects/", "C:\\projects\\"},
        {"C:", "C:\\"},
        {"C:\\\x81\x5C\\x", "C:\\\x81\x5C\\x"},
        {"D:\\absent", "D:\\absent"},
    };
    for (const auto& [windowsPath, expected] : cases) {
        EXPECT_EQ(PathOnDrive(windowsPath, drives), expected) << Utf8FromCp936(windowsPath);
    }
}

#else

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
    }

private:
    // Not copied: the name must outlive this object, as a string literal does.
    const char* name_;
    // Empty when the variable was not set, which the destructor restores by unsetting it; a
    // variable set to "" is put back as "".
    std::optional<std::string> old_;
};

TEST(DriveMapTest, WinePrefixDrivesAreTheDosdeviceLinksThatLeadToFolders) {
    test::TempDir prefix;
    fs::create_directories(prefix / "drive_c");
    fs::create_directories(prefix / "data");
    fs::create_directories(prefix / "dosdevices");
    // A relative link is resolved from the dosdevices folder, not from the working directory.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    fs::create_directory_symlink(prefix / "data", prefix / "dosdevices/d:");
    fs::create_directory_symlink("../missing", prefix / "dosdevices/e:");  // dangling
    test::WriteFileBytes(prefix / "dosdevices/f:", "not a folder");
    fs::create_directory_symlink("/dev/null", prefix / "dosdevices/com1");

    const DriveMap drives = DriveMapFromWinePrefix(SystemPath(prefix.path()));

    // Of the five entries only c: and d: count: e: leads nowhere, f: is a plain file, and com1 is
    // no drive letter and leads to a device.
    ASSERT_EQ(drives.size(), 2u);
    // Compared in canonical form, since the map holds folders with their links resolved.
    EXPECT_EQ(drives.at('C'), SystemPath(fs::canonical(prefix / "drive_c")));
    EXPECT_EQ(drives.at('D'), SystemPath(fs::canonical(prefix / "data")));
}

TEST(DriveMapTest, MissingPrefixGivesNoDrives) {
    test::TempDir prefix;
    EXPECT_TRUE(DriveMapFromWinePrefix(SystemPath(prefix / "nowhere")).empty());
    EXPECT_TRUE(DriveMapFromWinePrefix("").empty());
}

TEST(DriveMapTest, DefaultPrefixIsWineprefixElseWineBelowHome) {
    {
        ScopedEnv prefix("WINEPREFIX", "/opt/prefix");
        EXPECT_EQ(DefaultWinePrefix(), "/opt/prefix");
    }
    // The block above has already restored WINEPREFIX; it is now unset so that HOME decides.
    ScopedEnv noPrefix("WINEPREFIX", nullptr);
    ScopedEnv home("HOME", "/home/surveyor");
    EXPECT_EQ(DefaultWinePrefix(), "/home/surveyor/.wine");
}

TEST(DriveMapTest, DefaultDriveMapReadsTheWineprefix) {
    test::TempDir prefix;
    fs::create_directories(prefix / "drive_c");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    ScopedEnv env("WINEPREFIX", prefix.path().c_str());
    const DriveMap drives = DefaultDriveMap();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives.count('C'), 1u);
}

TEST(DriveMapTest, PathOnDriveMapsWindowsPathsOntoDriveFolders) {
    const DriveMap drives = {{'C', "/wine/drive_c"}, {'Z', "/"}};
    struct Case {
        std::string windowsPath;
        std::string expected;
    };
    // The root "/" of Z must not give a double slash. "C:\" loses its closing separator while
    // "c:/projects/" keeps it.
    const Case cases[] = {
        {"C:\\quelosoft\\清单2012\\用户文件"_cp, "/wine/drive_c/quelosoft/清单2012/用户文件"_cp},
        {"c:/projects/", "/wine/drive_c/projects/"},
        {"C:\\", "/wine/drive_c"},
        {"C:", "/wine/drive_c"},
        {"Z:\\home\\user", "/home/user"},
        // The second byte of a two-byte character may be 0x5C: it is no separator.
        {"C:\\\x81\x5C\\x", "/wine/drive_c/\x81\x5C/x"},
        {"D:\\absent", "D:\\absent"},
        {"/already/native", "/already/native"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathOnDrive(c.windowsPath, drives), c.expected) << Utf8FromCp936(c.windowsPath);
    }
}

#endif

}  // namespace
}  // namespace p2q
