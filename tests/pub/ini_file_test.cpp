#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "pub/ini_file.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

class IniFile : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return SystemPath(dir_.path() / name); }
    std::string Write(const std::string& bytes, const std::string& name = "a.ini") {
        WriteFileBytes(dir_ / name, bytes);
        return Path(name);
    }
    TempDir dir_;
};

TEST_F(IniFile, ReadsByTheProfileRules) {
    const std::string file = Write(
        "; comment\r\n"
        "[STATE]\r\n"
        "  Dir  =  D:\\PKPM\\建筑2013  \r\n"_cp +
        "empty=\r\n"
        "quoted=\"  a b  \"\r\n"
        "novalue\r\n"
        "dup=first\r\n"
        "dup=second\r\n"
        "[state]\r\n"
        "other=later section of the same name\r\n");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"STATE", "DIR", "D:\\PKPM\\建筑2013"_cp},  // names ignore case, blanks are not part of anything
        {"state", "dir", "D:\\PKPM\\建筑2013"_cp},
        {"STATE", "empty", "fallback"},            // an empty value gives the default
        {"STATE", "quoted", "  a b  "},            // matching quotes are not part of the value
        {"STATE", "novalue", "fallback"},
        {"STATE", "dup", "first"},
        {"STATE", "other", "fallback"},            // only the first section of a name counts
        {"MISSING", "dir", "fallback"},
        {"STATE", "missing", "fallback"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadIniString(file, c.section, c.key, "fallback"), c.expected) << c.key;
    EXPECT_EQ(ReadIniString(Path("nofile.ini"), "STATE", "DIR", "d"), "d");
}

TEST_F(IniFile, OddContentNeverMakesAReadFail) {
    const std::string longValue(5000, 'x');
    const std::string file = Write("[s]\rk=v\r[t]\nbad=" + std::string("\xFF\x81\x00z", 4) + "\nlong=" +
                                   longValue + "\n[u]\nlast=no line end");
    EXPECT_EQ(ReadIniString(file, "s", "k", ""), "v");  // CR-only line ends
    EXPECT_EQ(ReadIniString(file, "t", "bad", ""), std::string("\xFF\x81\x00z", 4));
    EXPECT_EQ(ReadIniString(file, "t", "long", ""), std::string(2047, 'x'));
    EXPECT_EQ(ReadIniString(file, "u", "last", ""), "no line end");
    TextList list;
    ReadIniSection(file, "t", list);
    EXPECT_EQ(list.Count(), 2u);
}

TEST_F(IniFile, ReadsASectionAsKeyEqualsValueLinesInFileOrder) {
    const std::string file = Write(
        "[砼]\r\nC20=C=1\r\n C30 = D=1 \r\nC20=again\r\n\r\n[石径]\r\n5-20=2=2\r\n"_cp);
    TextList list({"stale line"});
    ReadIniSection(file, "砼"_cp, list);
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"C20=C=1", "C30=D=1", "C20=C=1"}));
    ReadIniSection(file, "missing", list);
    EXPECT_TRUE(list.Empty());
    ReadIniSection(Path("nofile.ini"), "砼"_cp, list);
    EXPECT_TRUE(list.Empty());
}

// One line of each kind the platform's profile functions tell apart.
constexpr const char* kLineKinds =
    "[S]\r\n"
    "a=1\r\n"
    "  b \t= \t2 \r\n"
    "noequals\r\n"
    ";c=1\r\n"
    "#h=2\r\n"
    "q=\"quoted\"\r\n"
    "q2='single'\r\n"
    "q3=\"half\r\n"
    "k=v;not comment\r\n"
    "d=1\r\n"
    "D=dup\r\n"
    "=x\r\n"
    "after=3\r\n"
    "[T]\r\n"
    "t=1\r\n"
    "[S]\r\n"
    "later=9\r\n"
    "[ U ]\r\n"
    "u=1\r\n";

// Each line as the platform's profile functions take it: which lines are keys of the section's
// list, and what a read by key gives.
TEST_F(IniFile, ASectionsKeysAreTheLinesThePlatformListsAsKeys) {
    const std::string file = Write(kLineKinds);
    TextList list;
    ReadIniSection(file, "S", list);
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a=1", "b=2", "#h=2", "q=quoted", "q2=single",
                                                      "q3=\"half", "k=v;not comment", "d=1", "D=1",
                                                      "after=3"}));
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"S", "noequals", "default"},  // not a key: a read finds nothing
        {"S", ";c", "default"},        // a comment
        {"S", "#h", "2"},              // not a comment
        {"S", "D", "1"},               // the first of two keys that differ in case
        {"S", "later", "default"},     // a second section of the same name is not read
        {"U", "u", "1"},               // a section name is trimmed
        {"S", "after", "3"},           // an empty key hides nothing after it
    };
    for (const auto& c : cases) EXPECT_EQ(ReadIniString(file, c.section, c.key, "default"), c.expected) << c.key;
}

#ifdef _WIN32
// The same file read by the platform's own profile functions: the same keys and values, except
// for two lines. The platform lists a line with an empty key ("=x") as an empty name, where a
// caller walking the list ("a\0b\0\0") stops; ours passes over it, so no later entry is lost. And
// the platform reads the key ";c" from the comment line ";c=1" when asked for it by name, though it
// never lists it; ours takes the line for a comment throughout (no setting has such a name).
TEST_F(IniFile, ReadsTheLineKindsAsThePlatformsProfileFunctionsDo) {
    const std::string file = Write(kLineKinds);
    const std::string ansiPath = test::Utf8(dir_ / "a.ini");  // ASCII: the temporary folder's name
    const auto platformString = [&](const char* section, const char* key, const char* fallback = "default") {
        std::string buffer(16384, '\0');
        const DWORD length = GetPrivateProfileStringA(section, key, fallback, buffer.data(),
                                                      static_cast<DWORD>(buffer.size()), ansiPath.c_str());
        buffer.resize(length);
        return buffer;
    };
    const auto platformKeys = [&](const char* section) {
        std::vector<std::string> keys;  // "a\0b\0...\0"
        const std::string list = platformString(section, nullptr, "");
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find('\0', at), list.size());
            keys.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return keys;
    };
    const auto ourKeys = [&](const char* section) {
        TextList list;
        ReadIniSection(file, section, list);
        std::vector<std::string> keys;
        for (const std::string& line : list.Lines()) keys.push_back(line.substr(0, line.find('=')));
        return keys;
    };

    std::vector<std::string> listed = platformKeys("S");
    ASSERT_FALSE(listed.empty()) << "the platform read nothing from " << ansiPath;
    const auto empty = std::find(listed.begin(), listed.end(), std::string());
    ASSERT_NE(empty, listed.end()) << "the platform lists no empty name for \"=x\"";
    EXPECT_EQ(std::vector<std::string>(empty + 1, listed.end()), std::vector<std::string>{"after"});
    listed.erase(empty);
    EXPECT_EQ(ourKeys("S"), listed);
    for (const char* section : {"T", "U", "absent"}) EXPECT_EQ(ourKeys(section), platformKeys(section)) << section;

    const std::pair<const char*, const char*> reads[] = {
        {"S", "a"}, {"S", "b"}, {"S", "noequals"}, {"S", "#h"},  {"S", "q"},
        {"S", "q2"}, {"S", "q3"}, {"S", "k"},       {"S", "d"},  {"S", "D"},   {"S", "after"},
        {"S", "later"}, {"S", ""}, {"T", "t"},       {"U", "u"},  {"U", "x"},   {"absent", "a"},
    };
    for (const auto& [section, key] : reads) {
        EXPECT_EQ(ReadIniString(file, section, key, "default"), platformString(section, key)) << section << " " << key;
    }
    EXPECT_EQ(platformString("S", ";c"), "1");
    EXPECT_EQ(ReadIniString(file, "S", ";c", "default"), "default");
}
#endif

TEST_F(IniFile, ASectionsKeyListIsReadInOnePieceOfSixteenKilobytes) {
    std::string bytes = "[big]\r\n";
    for (int i = 0; i < 2000; ++i) bytes += "key" + std::to_string(10000 + i) + "=v\r\n";  // 9 bytes a name
    const std::string file = Write(bytes);
    TextList list;
    ReadIniSection(file, "big", list);
    // 16382 bytes hold 1820 names with their zeros; the 1821st is cut to the 2 bytes left.
    ASSERT_EQ(list.Count(), 1821u);
    EXPECT_EQ(list[1819], "key11819=v");
    EXPECT_EQ(list[1820], "ke=");
}

TEST_F(IniFile, WritingOneEntryKeepsEveryOtherLineAsItWas) {
    const std::string original =
        "; archive\r\n[工程版本]\r\n工程版本=V2010\r\n\r\n[工程档案]\r\n工程号 = OLD\r\n计价方式=清单\r\n\r\n[其他]\nx=1\n"_cp;
    const std::string file = Write(original, "000.GC");
    WriteIniString(file, "工程档案"_cp, "工程号"_cp, "A001");
    WriteIniString(file, "工程档案"_cp, "工程编号"_cp, "A001");
    WriteIniString(file, "新节"_cp, "k", "v");
    EXPECT_EQ(ReadFileBytes(dir_ / "000.GC"),
              "; archive\r\n[工程版本]\r\n工程版本=V2010\r\n\r\n[工程档案]\r\n工程号=A001\r\n计价方式=清单\r\n"
              "工程编号=A001\r\n\r\n[其他]\nx=1\n[新节]\r\nk=v\r\n"_cp);
    EXPECT_EQ(ReadIniString(file, "工程档案"_cp, "工程编号"_cp, ""), "A001");
}

TEST_F(IniFile, WritingCreatesAMissingFileButNeverForAnEmptySectionOrKey) {
    const std::string file = Path("new.ini");
    WriteIniString(file, "s", "", "v");
    WriteIniString(file, "", "k", "v");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "new.ini"));
    WriteIniString(file, "s", "k", "");
    EXPECT_EQ(ReadFileBytes(dir_ / "new.ini"), "[s]\r\nk=\r\n");
    const std::string noLineEnd = Write("[s]\nk=1", "b.ini");
    WriteIniString(noLineEnd, "s", "j", "2");
    EXPECT_EQ(ReadFileBytes(dir_ / "b.ini"), "[s]\nk=1\nj=2\n");
}

TEST_F(IniFile, AFileThatCannotBeWrittenGivesTheSettingsError) {
    const std::string file = Path("no/such/folder/x.ini");
    try {
        WriteIniString(file, "s", "k", "v");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Settings);
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + file);
    }
}

}  // namespace
}  // namespace p2q
