/*
 * Checks copying files by wildcard pattern: how a target name is formed from a found name, which
 * names a pattern matches, and the copy itself on real files in a temporary folder. The copy calls
 * take code page 936 bytes, while the files are made and read back by UTF-8 paths, so those tests
 * cover the conversion too.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "pub/file_copy.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// In a pattern without a dot the place of "*" matters: at the start it gives the found stem alone
// ("x.DB" with "*bak" is "xbak"), at the end it brings the extension along ("bak*" gives
// "bakx.DB").
TEST(MakeTargetName, FormsNamesFromThePattern) {
    struct Case {
        std::string found, pattern, target;
    } cases[] = {
        {"001清单.MB"_cp, "001措施.*"_cp, "001措施.MB"_cp},
        {"001清单.DB"_cp, "001清单.*"_cp, "001清单.DB"_cp},
        {"x.DB", "y.GC", "y.GC"},
        {"x.DB", "*_1.*", "x_1.DB"},
        {"x.DB", "pre*.*", "prex.DB"},
        {"x.tar.gz", "*.*", "x.tar.gz"},
        {"x.DB", "*.*b", "x.DBb"},    // "*" right after the dot: the remainder follows the extension
        {"x.DB", "*.b*", "x.bDB"},    // otherwise it goes in right after the found extension's dot
        {"x.DB", "*.a*b", "x.abDB"},
        {"x.DB", "name", "name"},
        {"x.DB", "*bak", "xbak"},
        {"x.DB", "bak*", "bakx.DB"},
        {"README", "001措施.*"_cp, "001措施README"_cp},  // a name without a dot is all extension
    };
    for (const auto& c : cases) EXPECT_EQ(MakeTargetName(c.found, c.pattern), c.target) << c.found << " " << c.pattern;
}

// A pattern ending in a dot asks for a name without extension: "*." takes "noext" and refuses
// "has.ext", whereas "*.*" takes even "anything", which has no dot.
TEST(MatchesWildcard, MatchesAsThePlatformsFileSearch) {
    struct Case {
        std::string name, pattern;
        bool matches;
    } cases[] = {
        {"001清单.DB"_cp, "001清单.*"_cp, true},
        {"001清单.mb"_cp, "001清单.*"_cp, true},
        {"001清单"_cp, "001清单.*"_cp, true},    // "name.*" finds the name without extension
        {"001清单X.DB"_cp, "001清单.*"_cp, false},
        {"工程库.db"_cp, "工程库.DB"_cp, true},  // letter case ignored
        {"a.txt", "?.txt", true},
        {"清.txt"_cp, "?.txt", true},             // "?" is one character, not one byte
        {"ab.txt", "?.txt", false},
        {"anything", "*.*", true},
        {"noext", "*.", true},
        {"has.ext", "*.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

class CopyFiles : public ::testing::Test {
protected:
    // Joined as plain bytes, not as a filesystem path, so that names in code page 936 reach the
    // copy unconverted.
    std::string P(const std::string& relative) { return SystemPath(dir_.path()) + "/" + relative; }
    TempDir dir_;
};

TEST_F(CopyFiles, CopiesTheTemplateUnderTheNewName) {
    fs::create_directories(dir_ / "lib");
    fs::create_directories(dir_ / "lib" / Utf8FromCp936("001清单.dir"_cp));  // folders match but are skipped
    WriteFileBytes(dir_ / "lib" / u8"001清单.DB", "db");
    WriteFileBytes(dir_ / "lib" / u8"001清单.MB", "mb");
    WriteFileBytes(dir_ / "lib" / u8"001清单.PX", "px");
    WriteFileBytes(dir_ / "lib" / "other.DB", "no");
    // The result is a code, not a count: three files are copied and it is still 1. The folder
    // "proj" does not exist yet; the call has to create it.
    EXPECT_EQ(CopyFilesByPattern(P("lib/001清单.*"_cp), P("proj/001措施.*"_cp), false), 1);
    EXPECT_EQ(ReadFileBytes(dir_ / "proj" / u8"001措施.DB"), "db");
    EXPECT_EQ(ReadFileBytes(dir_ / "proj" / u8"001措施.MB"), "mb");
    EXPECT_EQ(ReadFileBytes(dir_ / "proj" / u8"001措施.PX"), "px");
    EXPECT_FALSE(fs::exists(dir_ / "proj" / u8"001措施.dir"));
    // Exactly three entries also rules out "other.DB", which the pattern does not match.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "proj"), fs::directory_iterator()), 3);
}

TEST_F(CopyFiles, OverwritesUnlessFailIfExists) {
    fs::create_directories(dir_ / "lib");
    fs::create_directories(dir_ / "proj");
    WriteFileBytes(dir_ / "lib" / "000.GC", "new");
    WriteFileBytes(dir_ / "proj" / "000.GC", "old");
    // A target kept because it exists still gives 1, so the code alone does not tell whether
    // anything was written; the content read next does.
    EXPECT_EQ(CopyFilesByPattern(P("lib/000.GC"), P("proj/000.GC"), true), 1);
    EXPECT_EQ(ReadFileBytes(dir_ / "proj" / "000.GC"), "old");
    EXPECT_EQ(CopyFilesByPattern(P("lib/000.GC"), P("proj/000.GC"), false), 1);
    EXPECT_EQ(ReadFileBytes(dir_ / "proj" / "000.GC"), "new");
}

TEST_F(CopyFiles, ReportsItsResultCodesAndNeverThrows) {
    fs::create_directories(dir_ / "lib" / "sub.DB");
    EXPECT_EQ(CopyFilesByPattern(P("nolib/x.DB"), P("proj/x.DB"), false), -2);
    // Only the last folder of the target may be created: here its parent "no" is missing as well,
    // which gives -1 and leaves nothing behind.
    EXPECT_EQ(CopyFilesByPattern(P("lib/x.DB"), P("no/parent/x.DB"), false), -1);
    EXPECT_FALSE(fs::exists(dir_ / "no"));
    // The source folder exists but holds no match: 0, as against -2 for a missing source folder.
    EXPECT_EQ(CopyFilesByPattern(P("lib/x.DB"), P("proj/x.DB"), false), 0);
    EXPECT_EQ(CopyFilesByPattern(P("lib/*.DB"), P("proj2/*.*"), false), 1);  // only a folder matched
    EXPECT_TRUE(fs::is_empty(dir_ / "proj2"));
}

}  // namespace
}  // namespace p2q
