#include "app/startup/windows_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {
namespace fs = std::filesystem;

// A made-up Wine prefix: c: its drive_c, d: a folder nested inside drive_c, z: the whole file
// system, as a prefix that Wine made has them.
class MadeUpPrefix : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "a Wine prefix's drive links are read only on Linux; Windows has its own drives";
#endif
        fs::create_directories(prefix / "drive_c" / "quelosoft" / u8"清单V15" / u8"用户文件");
        fs::create_directories(prefix / "drive_c" / "data" / u8"工程");
        fs::create_directories(prefix / "outside");
        fs::create_directories(prefix / "drive_c" / Utf8FromCp936("\x81\x5C"));
        fs::create_directories(prefix / "dosdevices");
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
        fs::create_directory_symlink(prefix / "drive_c" / "data", prefix / "dosdevices/d:");
        fs::create_directory_symlink("/", prefix / "dosdevices/z:");
        drives = DriveMapFromWinePrefix(SystemPath(prefix.path()));
    }
    // The system path of `relative` below the prefix, its links resolved.
    std::string Native(const std::string& relative) const {
        return SystemPath(fs::canonical(prefix.path()) / fs::path(relative));
    }
    // The Windows form of the prefix's own folder through z:.
    std::string OnZ(const std::string& relative) const {
        std::string windows = "Z:";
        for (const auto& part : (fs::canonical(prefix.path()) / fs::path(relative)).relative_path()) {
            windows += "\\" + SystemPath(part);
        }
        return windows;
    }

    test::TempDir prefix;
    DriveMap drives;
};

TEST_F(MadeUpPrefix, PathsGoBothWaysThroughTheDriveLinks) {
    struct Case {
        std::string native;
        std::string windows;
    };
    const Case cases[] = {
        {Native("drive_c/quelosoft/清单V15/用户文件"), "C:\\quelosoft\\清单V15\\用户文件"_cp},
        {Native("drive_c"), "C:\\"},
        // The most specific drive: D: lies inside C:'s folder.
        {Native("drive_c/data/工程"), "D:\\工程"_cp},
        // Outside every other drive, through z: as Wine does.
        {Native("outside"), OnZ("outside")},
        // The second byte of a two-byte character may be 0x5C: it is no separator.
        {Native("drive_c/" + Utf8FromCp936("\x81\x5C")), "C:\\\x81\x5C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowsPathOf(c.native, drives), c.windows) << Utf8FromCp936(c.native);
        EXPECT_EQ(fs::canonical(NativePath(NativePathOf(c.windows, drives))), NativePath(c.native))
            << Utf8FromCp936(c.windows);
    }
}

TEST_F(MadeUpPrefix, NativePathsReachTheirDriveThroughLinksAndDotParts) {
    EXPECT_EQ(WindowsPathOf(SystemPath(prefix / "dosdevices/c:/quelosoft"), drives), "C:\\quelosoft");
    EXPECT_EQ(WindowsPathOf(Native("drive_c/quelosoft/../data/工程/"), drives), "D:\\工程"_cp);
    EXPECT_EQ(NativePathOf("c:/quelosoft/", drives), Native("drive_c") + "/quelosoft/");
}

TEST_F(MadeUpPrefix, WhatNamesNoDriveStaysAsItIs) {
    for (const std::string& path : {std::string("projects/A001"), std::string(""), "C:\\已经是\\Windows"_cp}) {
        EXPECT_EQ(WindowsPathOf(path, drives), path) << Utf8FromCp936(path);
    }
    EXPECT_EQ(NativePathOf("E:\\absent", drives), "E:\\absent");
    EXPECT_EQ(NativePathOf("/typed/native", drives), "/typed/native");
    // Without a prefix every path is shown as it is.
    EXPECT_EQ(WindowsPathOf(Native("drive_c"), DriveMap()), Native("drive_c"));
}

TEST_F(MadeUpPrefix, TextsOfTheDataLayersNameTheFileInWindowsForm) {
    const std::string file = Native("drive_c/quelosoft/楼.tdb");
    EXPECT_EQ(WithWindowsPath("源文件 "_cp + file + " 无法读取。\r\n("_cp + file + ": cannot open)", file, drives),
              "源文件 C:\\quelosoft\\楼.tdb 无法读取。\r\n(C:\\quelosoft\\楼.tdb: cannot open)"_cp);
}

}  // namespace
}  // namespace p2q
