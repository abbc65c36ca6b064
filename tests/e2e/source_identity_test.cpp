// The source file after an import that writes back into it: a symbolic link is followed and stays a
// link, owner, group and mode are kept, and a file that a new copy cannot replace without harm
// (hard links, read-only) is left as it was with one note, while the import succeeds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/cli_support.h"
#include "tests/support/source_builder.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct stat StatusOf(const fs::path& file) {
    struct stat status{};
    ::lstat(file.c_str(), &status);
    return status;
}

TEST(SourceIdentity, LinksOwnersAndModesAreKeptOrTheFileIsLeftAlone) {
    struct Case {
        const char* what;
        // Lays out the source beside `file` (the path given to the import); returns the file whose
        // bytes the import is to change (or not).
        std::function<fs::path(const fs::path& file, const fs::path& real)> layOut;
        bool updated;
        const char* note;  // in the one note when the file is left alone
    } cases[] = {
        {"a symbolic link",
         [](const fs::path& file, const fs::path& real) {
             fs::create_symlink(real, file);
             return real;
         },
         true, nullptr},
        {"another owner, mode 600",
         [](const fs::path& file, const fs::path& real) {
             fs::rename(real, file);
             if (::geteuid() == 0) EXPECT_EQ(::chown(file.c_str(), 65534, 65534), 0);
             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
             return file;
         },
         true, nullptr},
        {"hard links",
         [](const fs::path& file, const fs::path& real) {
             fs::rename(real, file);
             fs::create_hard_link(file, real);
             return file;
         },
         false, "hard links"},
        {"read-only",
         [](const fs::path& file, const fs::path& real) {
             fs::rename(real, file);
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
             return file;
         },
         false, "read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::CopySampleRuleLibrary(dir.path());
        fs::create_directories(dir / "real");
        test::SourceFileLayout layout;
        layout.quotas = {{1, "A4-18", "x", "", std::nullopt, 1, "1"}, {2, "A1-12", "y", "", std::nullopt, 2, "1"}};
        test::WriteSourceFile(dir / "real" / "source.tdb", layout);
        const std::string original = test::ReadFileBytes(dir / "real" / "source.tdb");
        const fs::path file = dir / "source.tdb";
        const fs::path changed = c.layOut(file, dir / "real" / "source.tdb");
        const struct stat before = StatusOf(changed);
        const struct stat linkBefore = StatusOf(file);

        const auto run = test::RunCli(test::ImportArgs(dir.path(), file, "P", "定额"));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(fs::exists(dir / "projects" / "P" / u8"工程库.DB"));
        EXPECT_EQ(test::ReadFileBytes(changed) != original, c.updated) << run.output;
        const struct stat after = StatusOf(changed);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(StatusOf(file).st_mode & S_IFMT, linkBefore.st_mode & S_IFMT);  // a link stays a link
        if (c.note) {
            EXPECT_EQ(Count(run.output, "源文件未被修改"), 1u) << run.output;
            EXPECT_NE(run.output.find(c.note), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output.find("源文件未被修改"), std::string::npos) << run.output;
        }
        for (const fs::path& folder : {dir.path(), dir / "real"}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                EXPECT_EQ(entry.path().filename().string().find(".p2q-"), std::string::npos) << entry.path();
            }
        }
    }
}

}  // namespace
}  // namespace p2q
