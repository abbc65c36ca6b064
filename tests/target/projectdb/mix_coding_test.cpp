// Mix coding of the rule library database, and the replacements a conversion text asks for.

#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "target/projectdb/mix_coding.h"
#include "tests/support/test_support.h"
#include "tests/target/projectdb/pdb_test_support.h"

namespace p2q {
namespace {

using test::QueryRows;
using test::Rows;
using test::SystemPathOf;

const char* const kMixes = R"(
insert into 资源库(Sort, 编号, 名称, Mark) values
 (1, '00010001', '综合人工', '人工'),
 (2, '80210001', '现浇砼 碎石GD40 C20', '配比'),
 (3, '80210002', '现浇砼 碎石GD40 C30', '配比'),
 (4, '80212001', '泵送砼 碎石GD20 C30', '配比'),
 (5, '04311001', '抹灰砂浆 M10', '配比'),
 (6, '04310001', '水泥砂浆 M5', '配比'),
 (7, '04310002', '水泥砂浆 M10', '配比'),
 (8, '08021000', '不是配比 C30', '材料'),
 (9, '80210003', '现浇砼 碎石GD40 C30 抗渗', '配比');
)";

const char* const kRules =
    "[砼类型]\r\n80212=B=0\r\n0431=M=0\r\n[石径]\r\nGD20=B=1\r\n[砼]\r\nC30=D=2\r\nM10=D=2\r\n"
    "[材料]\r\n抗渗=P=5\r\n";

class MixCoding : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeDatabase(dir_ / u8"建筑2013.DB", std::string(test::kLibrarySchemaSql) + kMixes);
        test::WriteFileBytes(dir_ / "DeHuansuan.ini", Cp936FromUtf8(kRules));
        databases_.SetRuleLibraryFolder(SystemPathOf(dir_.path()));
        ASSERT_TRUE(databases_.OpenLibrary(SystemPathOf(dir_ / u8"建筑2013.DB")));
    }
    Rows Codes() { return QueryRows(databases_.Library(), "select 编号, PbVa from 资源库 order by Sort"); }
    TextList Replacements(std::initializer_list<const char*> resources, const char* conversion) {
        TextList list, output({"stale"});
        for (const char* line : resources) list.Add(line);
        FindProjectMixReplacements(databases_, list, output, conversion);
        return output;
    }
    test::TempDir dir_;
    test::RecordingMessages messages_;
    ProjectDatabases databases_{messages_};
};

TEST_F(MixCoding, CodesEveryMixOnceAndCommits) {
    CodeProjectMixes(databases_);
    EXPECT_TRUE(messages_.messages.empty());
    const Rows expected = {{"00010001", "<null>"},  {"80210001", "ACCAA0B"}, {"80210002", "ACDAA0B"},
                           {"80212001", "BBDAA0B"}, {"04311001", "MCDAA0B"}, {"04310001", "MCCAA0B"},
                           {"04310002", "MCDAA0B"}, {"08021000", "<null>"},  {"80210003", "ACDAAPB"}};
    EXPECT_EQ(Codes(), expected);
    EXPECT_EQ(sqlite3_get_autocommit(databases_.Library()->Handle()), 1);

    // A coded library is left as it is, even when the rules have changed.
    test::WriteFileBytes(dir_ / "DeHuansuan.ini", Cp936FromUtf8("[砼]\r\nC=Z=2\r\n"));
    ASSERT_TRUE(databases_.Library()->Run("update 资源库 set PbVa='own' where Sort=2"_cp));
    CodeProjectMixes(databases_);
    EXPECT_EQ(Codes()[1], (std::vector<std::string>{"80210001", "own"}));
    EXPECT_EQ(Codes()[2][1], "ACDAA0B");
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(MixCoding, MissingSettingsGiveDefaultCodes) {
    std::filesystem::remove(dir_ / "DeHuansuan.ini");
    CodeProjectMixes(databases_);
    EXPECT_EQ(Codes()[3][1], "ACCAA0B");
}

TEST_F(MixCoding, EachFailureHasItsMessage) {
    struct Case {
        const char* librarySql;
        const char* onConnection;  // run on the route's connection before the coding
        const char* message;  // followed by SQLite's reason
    } cases[] = {
        {"create table 定额库(x);", "", "无法进行配比编码！\r\n(no such table: 资源库)"},
        {"create table 资源表(Sort, 编号, 名称); create view 资源库 as select * from 资源表;", "",
         "配比编码无法增加列\r\n(Cannot add a column to a view)"},
        {"create table 资源库(Sort, 名称);", "", "无法选择配比！\r\n(no such column: 编号)"},
        {"create table 资源库(Sort integer, 编号, 名称);", "BEGIN",
         "配比编码无法初始化！\r\n(cannot start a transaction within a transaction)"},
        {"create table 资源库(Sort integer, 编号, 名称); insert into 资源库 values(1,'80210001','x');"
         "create trigger t before update on 资源库 begin select raise(abort,'no'); end;",
         "", "配比编码无法写入\r\n(no)"},
        {"create table 资源库(Sort integer, 编号, 名称); insert into 资源库 values(1,'80210001','x');"
         "create table p(id integer primary key);"
         "create table c(x references p(id) deferrable initially deferred);"
         "create trigger t after update on 资源库 begin insert into c values(99); end;",
         "PRAGMA foreign_keys=ON", "配比无法更新！\r\n(FOREIGN KEY constraint failed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        test::TempDir dir;
        test::MakeDatabase(dir / "lib.db", c.librarySql);
        test::RecordingMessages messages;
        ProjectDatabases databases(messages);
        databases.SetRuleLibraryFolder(SystemPathOf(dir.path()));
        ASSERT_TRUE(databases.OpenLibrary(SystemPathOf(dir / "lib.db")));
        if (*c.onConnection) {
            ASSERT_TRUE(databases.Library()->Run(c.onConnection));
        }
        CodeProjectMixes(databases);
        EXPECT_EQ(messages.messages, std::vector<std::string>{c.message});
    }
}

// The column comes with its codes or not at all: a library left with the column and no codes would
// pass for a coded one with every later import, and no mix would ever be replaced.
TEST_F(MixCoding, AFailedCodingTakesTheColumnBackAndTheNextImportCodes) {
    ASSERT_TRUE(databases_.Library()->Run("create trigger t before update on 资源库 when new.Sort=4 "
                                          "begin select raise(abort,'no'); end"_cp));
    CodeProjectMixes(databases_);
    EXPECT_EQ(messages_.messages, std::vector<std::string>{"配比编码无法写入\r\n(no)"});
    EXPECT_EQ(sqlite3_get_autocommit(databases_.Library()->Handle()), 1);
    EXPECT_TRUE(QueryRows(databases_.Library(), "select * from pragma_table_info('资源库') where name='PbVa'").empty());
    EXPECT_TRUE(Replacements({"80210001=1"}, "A0D").Empty());  // the rest of this import goes on uncoded

    ASSERT_TRUE(databases_.Library()->Run("drop trigger t"));
    databases_.Close();
    ASSERT_TRUE(databases_.OpenLibrary(SystemPathOf(dir_ / u8"建筑2013.DB")));
    CodeProjectMixes(databases_);
    EXPECT_EQ(Codes()[3][1], "BBDAA0B");
    EXPECT_EQ(messages_.messages.size(), 1u);
}

TEST_F(MixCoding, ReplacementsFollowTheConversionText) {
    CodeProjectMixes(databases_);
    // The overlay makes a C20 concrete into a C30 one; the first by Sort among codes "8021".
    EXPECT_EQ(Replacements({"00010001=1", "80210001=1.015", "80210001=2"}, "A0D"),
              TextList({"80210001=80210002", "80210001=80210002"}));
    // Only zeros, or positions beyond the code: nothing changes.
    EXPECT_TRUE(Replacements({"80210001=1"}, "0000000").Empty());
    EXPECT_TRUE(Replacements({"80210001=1"}, "00000000D").Empty());
    // A leading "0" searches only "04310": the M10 of 04311 is never chosen, the 04310 one is.
    EXPECT_EQ(Replacements({"04310001=0.2"}, "00D"), TextList({"04310001=04310002"}));
    // Another first character searches only "8021", whatever the mix being replaced.
    EXPECT_TRUE(Replacements({"04310001=0.2"}, "M0D").Empty());
    EXPECT_EQ(Replacements({"80210001=1"}, "BBD"), TextList({"80210001=80212001"}));
    // Unknown mixes, lines without "=", and an empty conversion text give nothing.
    EXPECT_TRUE(Replacements({"80219999=1", "80210001"}, "A0D").Empty());
    EXPECT_TRUE(Replacements({"80210001=1"}, "").Empty());
}

TEST_F(MixCoding, UncodedLibraryGivesNoReplacement) {
    EXPECT_TRUE(Replacements({"80210001=1"}, "A0D").Empty());
}

}  // namespace
}  // namespace p2q
