/*
 * Tests the checks on what a user enters for a new project: the folder to save in and the project
 * number, which becomes a folder name. A refusal is a message in code page 936, and an empty text
 * means the input is accepted.
 */
#include "target/project_inputs.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

// An empty path, a missing folder and a path that names a file get the same message.
TEST(ProjectInputs, ASavePathMustBeAnExistingFolder) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "file", "x");
    for (const std::string& path : {std::string(), SystemPath(dir / "missing"), SystemPath(dir / "file")}) {
        EXPECT_EQ(SavePathRefusal(path), "请选择清单工程保存路径!"_cp) << path;
    }
    EXPECT_EQ(SavePathRefusal(SystemPath(dir.path())), "");
}

TEST(ProjectInputs, AProjectNumberIsOneFolderName) {
    struct Case {
        const char* number;  // UTF-8
        const char* wrong;   // the reason given, or "" when the number is taken
    };
    // Device names count in either case, with an extension and with a blank before it, so "nul",
    // "COM3.tdb" and "Aux .txt" are refused while "com0" is taken.
    const Case cases[] = {
        {"A001", ""},
        {"一号楼-A1 (二期)", ""},
        {"com0", ""},
        {"..\\..\\x", "文件名不能包含下列任何字符"},
        {"C:\\x", "文件名不能包含下列任何字符"},
        {"a/b", "文件名不能包含下列任何字符"},
        {"a<b>c", "文件名不能包含下列任何字符"},
        {"\"A\"", "文件名不能包含下列任何字符"},
        {"a\x01", "不能包含控制字符"},
        {".", "不能是“.”或“..”"},
        {"..", "不能是“.”或“..”"},
        {"A001.", "不能以空格或“.”结尾"},
        {"A001 ", "不能以空格或“.”结尾"},
        {"nul", "这是系统保留的设备名"},
        {"COM3.tdb", "这是系统保留的设备名"},
        {"Aux .txt", "这是系统保留的设备名"},
    };
    for (const Case& c : cases) {
        const std::string refusal = Utf8FromCp936(ProjectNumberRefusal(Cp936FromUtf8(c.number)));
        if (*c.wrong == '\0') {
            EXPECT_EQ(refusal, "") << c.number;
        } else {
            // rfind from position 0 is a test for the beginning: the message must open by quoting
            // the number, and the reason may follow anywhere after.
            EXPECT_EQ(refusal.rfind(std::string("文件名（工程号）“") + c.number + "”不能用作工程文件夹名：", 0), 0u)
                << refusal;
            EXPECT_NE(refusal.find(c.wrong), std::string::npos) << refusal;
        }
    }
    // A two-byte character whose second byte is that of "\" is no separator. A name is at most 255
    // bytes on Linux (85 such characters in UTF-8, 86 too many), 255 UTF-16 units on Windows.
    EXPECT_EQ(ProjectNumberRefusal("\x81\x5C"), "");
#ifdef _WIN32
    constexpr int kLongest = 255;
#else
    constexpr int kLongest = 85;
#endif
    std::string longest;
    for (int i = 0; i < kLongest; ++i) longest += "楼"_cp;
    EXPECT_EQ(ProjectNumberRefusal(longest), "");
    EXPECT_NE(ProjectNumberRefusal(longest + "楼"_cp), "");
    // A number of blanks and tabs alone counts as not entered.
    for (const std::string& empty : {std::string(), std::string(" \t ")}) {
        EXPECT_EQ(ProjectNumberRefusal(empty), "请输入清单文件名（工程号）!"_cp);
    }
}

// With both inputs empty only the path's message comes back.
TEST(ProjectInputs, TheSavePathIsCheckedBeforeTheNumber) {
    EXPECT_EQ(ProjectInputRefusal("", ""), "请选择清单工程保存路径!"_cp);
    test::TempDir dir;
    EXPECT_EQ(ProjectInputRefusal(SystemPath(dir.path()), ""), "请输入清单文件名（工程号）!"_cp);
    EXPECT_EQ(ProjectInputRefusal(SystemPath(dir.path()), "A001"), "");
}

}  // namespace
}  // namespace p2q
