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
    test::WriteFileBytes(dir / "Lib" / Utf8FromCp936("定额库.mb"_cp), "x");
    const std::string root = SystemPath(dir.path());
    EXPECT_TRUE(FileExists(JoinPath(root, "Lib/定额库.mb"_cp)));
    EXPECT_TRUE(FileExists(JoinPath(root, "LIB/定额库.MB"_cp)));
    EXPECT_TRUE(DirectoryExists(JoinPath(root, "lib")));
    EXPECT_FALSE(FileExists(JoinPath(root, "lib")));          // a folder is not a file
    EXPECT_FALSE(DirectoryExists(JoinPath(root, "Lib/定额库.mb"_cp)));
    EXPECT_FALSE(FileExists(JoinPath(root, "Lib/定额库.DB"_cp)));
    EXPECT_EQ(ResolvePath(JoinPath(root, "LIB/定额库.MB"_cp)), JoinPath(root, "Lib/定额库.mb"_cp));
    EXPECT_FALSE(FileExists(""));
}

TEST(Fs, CreatesFoldersAndTakesPathsApart) {
    test::TempDir dir;
    const std::string deep = JoinPath(SystemPath(dir.path()), "a/工程/c"_cp);
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(fs::is_directory(dir / "a" / Utf8FromCp936("工程"_cp) / "c"));
    EXPECT_EQ(ExtractFilePath("/x/y/源.tdb"_cp), "/x/y/");
    EXPECT_EQ(ExtractFilePath("源.tdb"_cp), "");
    EXPECT_EQ(ExtractFileName("/x/y/源.tdb"_cp), "源.tdb"_cp);
    EXPECT_EQ(JoinPath("/save/", "A001"), "/save/A001");
    EXPECT_EQ(JoinPath("/save", "A001"), "/save/A001");
    const std::string exe = ExecutableFolder();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), kPathSeparator);
    EXPECT_TRUE(DirectoryExists(exe));
}

}  // namespace
}  // namespace p2q
