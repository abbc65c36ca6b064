/*
 * Builds made-up machines below a temporary folder and checks what the save path discovery makes
 * of them. Machine maps drive letters to folders and fills these with product folders; the
 * discovery tests hand its drive map and an executable folder to DiscoverSavePaths and compare
 * what comes back. The last test feeds hand-written path lists to SavePathIndexForRuleSet without
 * touching the disk. Literals are UTF-8 while the compared paths are in code page 936, so Chinese
 * names are converted before they are joined or compared.
 */
#include "app/startup/save_path_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/startup/rule_set_selection.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {
namespace fs = std::filesystem;

// A machine with drive folders below a temporary folder: drive letter -> <temp>/<letter>.
class Machine {
public:
    DriveMap drives;

    // Must come before AddUserFiles or AddToolFolder for the same letter: both look the drive up
    // with at() and do not create it.
    std::string AddDrive(char letter) {
        const fs::path folder = temp_ / std::string(1, letter);
        fs::create_directories(folder);
        drives[letter] = SystemPath(folder);
        return drives[letter];
    }
    // Creates <drive>/quelosoft/<version>/用户文件 and returns it as a system path.
    std::string AddUserFiles(char letter, const std::string& version) {
        const std::string folder = Join(drives.at(letter), {"quelosoft", version, "用户文件"});
        fs::create_directories(NativePath(folder));
        return folder;
    }
    // Creates <drive>/quelosoft/<version>/集成工具/ and returns it with its trailing separator.
    std::string AddToolFolder(char letter, const std::string& version) {
        const std::string folder = Join(drives.at(letter), {"quelosoft", version, "集成工具"});
        fs::create_directories(NativePath(folder));
        // The separator is part of the result because the tests pass it on as the executable's
        // folder, in the same form as "/opt/tools/".
        return folder + kPathSeparator;
    }
    // Only the parts are converted from UTF-8; `path` must already be a system path, as a second
    // conversion would garble Chinese names in it.
    static std::string Join(std::string path, std::initializer_list<std::string> utf8Parts) {
        for (const std::string& part : utf8Parts) path = JoinPath(path, Cp936FromUtf8(part));
        return path;
    }

private:
    test::TempDir temp_;
};

TEST(SavePathDiscoveryTest, ListsBothVersionsDriveByDriveAndSkipsDrivesAAndB) {
    Machine m;
    m.AddDrive('C');
    m.AddDrive('D');
    m.AddDrive('A');
    m.AddDrive('B');
    m.AddUserFiles('A', "清单V15");  // never probed
    m.AddUserFiles('B', "清单2012");  // never probed
    const std::string cV15 = m.AddUserFiles('C', "清单V15");
    const std::string c2012 = m.AddUserFiles('C', "清单2012");
    const std::string d2012 = m.AddUserFiles('D', "清单2012");

    const SavePathDiscovery found = DiscoverSavePaths(m.drives, "/opt/tools/");

    // On C, V15 was created first and yet 2012 is listed first: creation order does not count.
    EXPECT_EQ(found.items, (std::vector<std::string>{c2012, cV15, d2012}));
    EXPECT_FALSE(found.fromInstallation);
    // Rule set 0 goes with V15, whose first item stands behind c2012, hence 1.
    EXPECT_EQ(SavePathIndexForRuleSet(found.items, 0), 1);
}

TEST(SavePathDiscoveryTest, NoDrivesOrNoUserFoldersGiveNothingEvenInsideAnInstallation) {
    Machine m;
    EXPECT_TRUE(DiscoverSavePaths(m.drives, "/opt/tools/").items.empty());
    m.AddDrive('C');
    fs::create_directories(NativePath(Machine::Join(m.drives['C'], {"quelosoft", "清单V15"})));
    // The executable lies in an installation, but neither version has a 用户文件 folder. With no item
    // found, the installation is not reported either and the text stays empty.
    const std::string tools = m.AddToolFolder('C', "清单2012");
    const SavePathDiscovery found = DiscoverSavePaths(m.drives, tools);
    EXPECT_TRUE(found.items.empty());
    EXPECT_FALSE(found.fromInstallation);
    EXPECT_EQ(found.text, "");
}

TEST(SavePathDiscoveryTest, FindsAFolderWhoseLetterCaseDiffersAndListsItsRealSpelling) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows finds a name in any letter case itself and lists it as the program asked for it";
#endif
    Machine m;
    m.AddDrive('C');
    // Two parts differ in case from quelosoft and 清单V15. The item must carry the spelling on disk,
    // because on a case-sensitive file system the other spelling names no folder.
    const std::string real = Machine::Join(m.drives['C'], {"QueloSoft", "清单v15", "用户文件"});
    fs::create_directories(NativePath(real));
    const SavePathDiscovery found = DiscoverSavePaths(m.drives, "/opt/tools/");
    EXPECT_EQ(found.items, std::vector<std::string>{real});
}

// Executable in D:\quelosoft\清单2012\集成工具\ with the installation's Init.ini in several states.
TEST(SavePathDiscoveryTest, InstallationSavePathComesFromInitIniOrItsUserFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> initIni;  // UTF-8 content, nothing: no file
        std::string expectedUtf8;            // relative to the installation folder unless absolute
    };
    // The first four cases fall back to 用户文件 inside the installation; in the fourth the key
    // exists, but under [设置] instead of [软件设置]. The last two take the value from the file, and its
    // drive letter, if it has one, goes through the drive map.
    const Case cases[] = {
        {"no Init.ini", std::nullopt, "用户文件"},
        {"key missing", "[软件设置]\r\n其他=1\r\n", "用户文件"},
        {"key empty", "[软件设置]\r\n默认工程路径=\r\n", "用户文件"},
        {"other section", "[设置]\r\n默认工程路径=E:\\x\r\n", "用户文件"},
        {"native value", "[软件设置]\r\n默认工程路径=/srv/projects\r\n", "/srv/projects"},
        {"value on a drive", "[软件设置]\r\n默认工程路径=C:\\工程\\2024\r\n", "C/工程/2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so that no Init.ini is left over from the case before.
        Machine m;
        m.AddDrive('C');
        m.AddDrive('D');
        // Some drive has to hold an item, or the installation would not be reported at all.
        const std::string item = m.AddUserFiles('C', "清单V15");
        const std::string tools = m.AddToolFolder('D', "清单2012");
        const std::string installation = Machine::Join(m.drives['D'], {"quelosoft", "清单2012"}) + kPathSeparator;
        if (c.initIni) {
            test::WriteFileBytes(NativePath(installation + "Init.ini"), Cp936FromUtf8(*c.initIni));
        }

        const SavePathDiscovery found = DiscoverSavePaths(m.drives, tools);

        EXPECT_EQ(found.items, std::vector<std::string>{item});
        EXPECT_TRUE(found.fromInstallation);
        std::string expected = Cp936FromUtf8(c.expectedUtf8);
        // A leading "C/" stands for drive C's folder: "C/工程/2024" loses its first two characters
        // and 工程/2024 is joined to drives['C'].
        if (expected.rfind("C/", 0) == 0) {
            std::string rest = expected.substr(2);  // no trail byte of code page 936 is "/"
            std::replace(rest.begin(), rest.end(), '/', kPathSeparator);
            expected = JoinPath(m.drives['C'], rest);
        } else if (expected.front() != '/') {
            expected = installation + expected;
        }
        EXPECT_EQ(found.text, expected);
    }
}

TEST(SavePathDiscoveryTest, OnlyTheFirstToolFolderCutsThePath) {
    Machine m;
    m.AddDrive('C');
    m.AddUserFiles('C', "清单2012");
    // Cut at the first 集成工具 the path ends at "a"; cut at the last it would end at "b".
    const std::string tools = Machine::Join(m.drives['C'], {"a", "集成工具", "b", "集成工具"}) + kPathSeparator;
    const SavePathDiscovery found = DiscoverSavePaths(m.drives, tools);
    EXPECT_EQ(found.text, JoinPath(Machine::Join(m.drives['C'], {"a"}), "用户文件"_cp));
}

TEST(RuleSetSelectionTest, SavePathOfARuleSetIsTheFirstItemOfItsVersion) {
    const std::vector<std::string> items = {"/c/清单2012/用户文件"_cp, "/c/清单v15/用户文件"_cp,
                                            "/c/清单V15/用户文件"_cp, "/d/清单V15/用户文件"_cp,
                                            "/d/清单2012/用户文件"_cp};
    EXPECT_EQ(SavePathIndexForRuleSet(items, 0), 2);  // case-sensitive: "清单v15" is no match
    EXPECT_EQ(SavePathIndexForRuleSet(items, 1), 0);
    // Rule sets other than 0 and 1 have no version to look for and give -1, the same answer as a
    // list without a match.
    EXPECT_EQ(SavePathIndexForRuleSet(items, 2), -1);
    EXPECT_EQ(SavePathIndexForRuleSet(items, -1), -1);
    EXPECT_EQ(SavePathIndexForRuleSet({"/c/other"}, 0), -1);
    EXPECT_EQ(SavePathIndexForRuleSet({}, 1), -1);
}

}  // namespace
}  // namespace p2q
