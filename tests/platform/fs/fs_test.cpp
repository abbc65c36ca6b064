/*
 * Checks the file helpers against real files in temporary folders, with Chinese names throughout.
 * Names take two forms: the string helpers get byte strings written with _cp and rooted at
 * SystemPath of the folder, while the setup, ReplaceWithFile and CopyOneFile get filesystem paths
 * written with u8. Each test makes its own TempDir, so none depends on what another left behind.
 * Failures of replacing and copying are read from an error code, and the files are then read back
 * to see what really happened.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

TEST(Fs, FindsNamedFilesWhoseLetterCaseDiffers) {
    test::TempDir dir;
    fs::create_directories(dir / "Lib");
    test::WriteFileBytes(dir / "Lib" / u8"定额库.mb", "x");
    const std::string root = SystemPath(dir.path());
    EXPECT_TRUE(FileExists(JoinPath(root, "Lib/定额库.mb"_cp)));
    EXPECT_TRUE(FileExists(JoinPath(root, "LIB/定额库.MB"_cp)));
    EXPECT_TRUE(DirectoryExists(JoinPath(root, "lib")));
    EXPECT_FALSE(FileExists(JoinPath(root, "lib")));          // a folder is not a file
    EXPECT_FALSE(DirectoryExists(JoinPath(root, "Lib/定额库.mb"_cp)));
    EXPECT_FALSE(FileExists(JoinPath(root, "Lib/定额库.DB"_cp)));
#ifndef _WIN32  // Windows opens the name in any letter case itself
    // The answer carries the spelling on disk for every part below the root: "LIB" comes back as
    // "Lib" and ".MB" as ".mb".
    EXPECT_EQ(ResolvePath(JoinPath(root, "LIB/定额库.MB"_cp)), JoinPath(root, "Lib/定额库.mb"_cp));
#endif
    EXPECT_FALSE(FileExists(""));
}

TEST(Fs, CreatesFoldersAndTakesPathsApart) {
    test::TempDir dir;
    const std::string deep = JoinPath(SystemPath(dir.path()), "a/工程/c"_cp);
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(fs::is_directory(dir / "a" / u8"工程" / "c"));
    // The folder part keeps its last separator, so folder and name put together give the path
    // again; a bare name has an empty folder part.
    EXPECT_EQ(ExtractFilePath("/x/y/源.tdb"_cp), "/x/y/");
    EXPECT_EQ(ExtractFilePath("源.tdb"_cp), "");
    EXPECT_EQ(ExtractFileName("/x/y/源.tdb"_cp), "源.tdb"_cp);
    EXPECT_EQ(JoinPath("/save/", "A001"), "/save/A001");
    EXPECT_EQ(JoinPath("/save", "A001"), std::string("/save") + kPathSeparator + "A001");
    // "\x81\x5C" is one character whose second byte is that of "\": no separator.
    const std::string sep(1, kPathSeparator);
    const std::string folder = sep + "p" + sep + "\x81\x5C";
    // A byte-wise test for 0x5C would take the folder as already ending in a separator and join
    // "A001" straight onto it.
    EXPECT_EQ(JoinPath(folder, "A001"), folder + sep + "A001");
    EXPECT_EQ(ExtractFileName(folder), "\x81\x5C");
    EXPECT_EQ(ExtractFilePath(folder), sep + "p" + sep);
    const std::string exe = ExecutableFolder();
    // Stops the test here when the folder is empty, since back() on an empty string is undefined.
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), kPathSeparator);
    EXPECT_TRUE(DirectoryExists(exe));
}

// The finished copy takes the place of the file whether or not it was there, under a Chinese
// name too; what cannot be replaced is reported and both files stay.
TEST(Fs, ReplacesAFileWithItsFinishedCopyInOneStep) {
    test::TempDir dir;
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "target exists" : "no target");
        const fs::path target = dir / u8"工程库.DB";
        const fs::path copy = dir / u8"工程库.DB.new";
        // The second round starts with the target the first one left, so it must go; removing an
        // absent file is no error.
        fs::remove(target);
        if (targetExists) test::WriteFileBytes(target, "old");
        test::WriteFileBytes(copy, "new");
        std::error_code error;
        ReplaceWithFile(copy, target, error);
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(test::ReadFileBytes(target), "new");
        // The copy is moved into place, so its own name is gone afterwards.
        EXPECT_FALSE(fs::exists(copy));
    }
#ifdef _WIN32
    {
        // Paths without their drive ("\x\y", as a program given "/x/y" has them) on the current one.
        const fs::path before = fs::current_path();
        fs::current_path(dir.path());
        // Cuts the two characters of the drive: "C:\x\y" becomes "\x\y".
        const auto withoutDrive = [](const fs::path& path) { return fs::path(path.wstring().substr(2)); };
        test::WriteFileBytes(dir / u8"工程库.DB", "old");
        test::WriteFileBytes(dir / u8"工程库.DB.new", "newer");
        std::error_code error;
        ReplaceWithFile(withoutDrive(dir / u8"工程库.DB.new"), withoutDrive(dir / u8"工程库.DB"), error);
        // The current folder belongs to the whole process, and Windows does not delete a folder
        // that is current, so it is set back before the TempDir goes.
        fs::current_path(before);
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(test::ReadFileBytes(dir / u8"工程库.DB"), "newer");
    }
#endif
    const fs::path folder = dir / "folder";
    fs::create_directories(folder / "inside");
    test::WriteFileBytes(dir / "copy", "new");
    std::error_code error;
    ReplaceWithFile(dir / "copy", folder, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(test::ReadFileBytes(dir / "copy"), "new");
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

TEST(Fs, CopiesOneFileKeepingAnExistingOneWhenAsked) {
    test::TempDir dir;
    test::WriteFileBytes(dir / u8"源.GC", "new");
    test::WriteFileBytes(dir / u8"目标.GC", "old");
    std::error_code error;
    EXPECT_FALSE(CopyOneFile(dir / u8"源.GC", dir / u8"目标.GC", true, error));
    EXPECT_TRUE(error);
    EXPECT_EQ(test::ReadFileBytes(dir / u8"目标.GC"), "old");
    // The error code still holds the failure of the call above, so the check below also shows that
    // success clears it.
    EXPECT_TRUE(CopyOneFile(dir / u8"源.GC", dir / u8"目标.GC", false, error));
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(test::ReadFileBytes(dir / u8"目标.GC"), "new");
    EXPECT_FALSE(CopyOneFile(dir / "absent", dir / "other", false, error));
    EXPECT_TRUE(error);
    // A failed copy leaves no empty target behind.
    EXPECT_FALSE(fs::exists(dir / "other"));
}

}  // namespace
}  // namespace p2q
