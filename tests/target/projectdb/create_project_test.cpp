// Creating a project database: the checks in their order, the laid-out folder, 000.GC, the
// measures seed rows and every message.

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "pub/ini_file.h"
#include "target/projectdb/project_databases.h"
#include "tests/support/test_support.h"
#include "tests/target/projectdb/pdb_test_support.h"

namespace p2q {
namespace {

using test::QueryRows;
using test::Rows;
using test::SystemPathOf;

// The keys a, b and c differ from the expected Sort values 1, 2 and 3, so Sort has to come from an
// entry's position. The apostrophe and the double quotes in the third entry would break an insert
// that pasted values into its SQL unescaped.
const char* const kSetup =
    "[措施表_自动写入内容]\r\n"
    "a=名称=单价措施项目;Mark=部\r\n"
    "b=编号=011702;名称=脚手架 小计;Mark=项\r\n"
    "c=编号=011703;名称=O'Brien \"模板\";Mark=项;名称=重复\r\n";

// SetUp makes the library but not the project folder, because creation refuses a folder that
// exists. databases_ is initialised with messages_ and so is declared after it; being destroyed in
// reverse order, it is also gone before the messages and dir_.
class CreateProject : public ::testing::Test {
protected:
    void SetUp() override { test::MakeRuleLibrary(library(), "", kSetup); }
    std::filesystem::path library() const { return dir_ / u8"定额_建筑2013"; }
    std::filesystem::path project() const { return dir_ / u8"用户文件" / "G001"; }
    bool Create() {
        return CreateProjectDatabase(databases_, SystemPathOf(project()), SystemPathOf(library()), "G001");
    }
    test::TempDir dir_;
    test::RecordingMessages messages_;
    ProjectDatabases databases_{messages_};
};

// Success leaves both databases open for the caller, and CloseProjectDatabases is what clears the
// two pointers. The rows are read from the file only after that.
TEST_F(CreateProject, LaysOutTheFolderAndSeedsTheMeasures) {
    ASSERT_TRUE(Create());
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_NE(databases_.Library(), nullptr);
    EXPECT_NE(databases_.Project(), nullptr);
    EXPECT_EQ(databases_.RuleLibraryFolder(), SystemPathOf(library()));
    CloseProjectDatabases(databases_);
    EXPECT_EQ(databases_.Library(), nullptr);
    EXPECT_EQ(databases_.Project(), nullptr);

    // Ordering by rowid gives the order of insertion, so the Sort values are checked and not used
    // for sorting. The first entry names no 编号 and that column stays NULL.
    const Rows rows = QueryRows(project() / u8"工程库.DB",
                                "select Sort, 编号, 名称, Mark from 措施表 order by rowid");
    const Rows expected = {{"1", "<null>", "单价措施项目", "部"},
                           {"2", "011702", "脚手架 小计", "项"},
                           {"3", "011703", "O'Brien \"模板\"", "项"}};
    // The third entry names 名称 twice: both columns take the first piece's text.
    EXPECT_EQ(rows, expected);

    // The project number passed to Create appears under two keys of 000.GC, 工程号 and 工程编号.
    const std::string gc = SystemPathOf(project() / "000.GC");
    EXPECT_EQ(ReadIniString(gc, "工程档案"_cp, "工程号"_cp, ""), "G001");
    EXPECT_EQ(ReadIniString(gc, "工程档案"_cp, "工程编号"_cp, ""), "G001");
    EXPECT_EQ(ReadIniString(gc, "工程档案"_cp, "工程名称"_cp, ""), "样例工程"_cp);
    EXPECT_EQ(ReadIniString(gc, "工程版本"_cp, "工程版本"_cp, ""), "V2013");
}

// The refusal comes before anything is copied: the folder that was there gets no 000.GC.
TEST_F(CreateProject, RefusesAnExistingFolder) {
    std::filesystem::create_directories(project());
    EXPECT_FALSE(Create());
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0], "文件名（工程号）： " + project().string() +
                                         " 已经存在，\r\n请重新输入文件名（工程号）或另选工程保存路径！");
    EXPECT_FALSE(std::filesystem::exists(project() / "000.GC"));
}

// A plain file takes the place of the project folder's parent, so the folder cannot be made. This
// failure arrives as an exception of kind Io and not through the message sink, which stays empty.
TEST_F(CreateProject, AFolderThatCannotBeCreatedEndsWithAnErrorNamingIt) {
    test::WriteFileBytes(dir_ / u8"用户文件", "a file where the save path should be");
    try {
        Create();
        ADD_FAILURE() << "created a project below a file";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Io);
        EXPECT_NE(Utf8FromCp936(error.what()).find(project().string()), std::string::npos) << Utf8FromCp936(error.what());
    }
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_EQ(databases_.Library(), nullptr);
}

// Each round removes the file at first and those after it. With first = 1, 建筑2013.DB stays and the
// other three are gone, and the single message must name 工程库.DB; this fixes the order of the
// checks. The project folder must not exist afterwards, so the checks have to run before it is
// made.
TEST_F(CreateProject, NamesTheFirstMissingLibraryFile) {
    const std::vector<std::string> files = {"建筑2013.DB", "工程库.DB", "000.GC", "Setup.ini"};
    for (std::size_t first = 0; first < files.size(); ++first) {
        SCOPED_TRACE(files[first]);
        test::TempDir dir;
        const auto folder = dir / "lib";
        test::MakeRuleLibrary(folder, "", kSetup);
        for (std::size_t i = first; i < files.size(); ++i) std::filesystem::remove(folder / test::PathOf(files[i]));
        test::RecordingMessages messages;
        ProjectDatabases databases(messages);
        EXPECT_FALSE(CreateProjectDatabase(databases, SystemPathOf(dir / "p"), SystemPathOf(folder), "1"));
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0], "缺少： " + test::Utf8(folder / test::PathOf(files[first])) + "！");
        EXPECT_FALSE(std::filesystem::exists(dir / "p"));
    }
}

// The files exist, so the check for missing files passes and the fault shows only when SQLite
// reads the content, which is after the project folder has been laid out.
TEST_F(CreateProject, RefusesADatabaseThatIsNotSqlite) {
    for (const char* file : {"建筑2013.DB", "工程库.DB"}) {
        SCOPED_TRACE(file);
        test::TempDir dir;
        test::MakeRuleLibrary(dir / "lib", "", kSetup);
        test::WriteFileBytes(dir / "lib" / test::PathOf(file), std::string(4096, 'x'));
        test::RecordingMessages messages;
        ProjectDatabases databases(messages);
        EXPECT_FALSE(CreateProjectDatabase(databases, SystemPathOf(dir / "p"), SystemPathOf(dir / "lib"), "1"));
        // The library database is opened where it lies, the project database as the copy in the
        // new folder, so the path in the message depends on which of the two is broken.
        const auto opened = (std::string(file) == "建筑2013.DB" ? dir / "lib" : dir / "p") / test::PathOf(file);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0], "无法打开" + test::Utf8(opened) + "!\r\n(file is not a database)");
        EXPECT_EQ(databases.Library(), nullptr);
        EXPECT_EQ(databases.Project(), nullptr);
        EXPECT_TRUE(std::filesystem::exists(dir / "p" / "000.GC"));  // the laid-out folder stays
    }
}

// In both settings the first entry is valid and the second fails. The table must be empty at the
// end, which means the inserts share one transaction and the first row is rolled back with the
// second.
TEST_F(CreateProject, SeedRowThatCannotBeInsertedKeepsNoSeedRows) {
    // A trailing ";" gives an empty column name; a column the template lacks fails the same way.
    for (const char* setup : {"[措施表_自动写入内容]\r\n1=编号=A\r\n2=编号=B;\r\n",
                              "[措施表_自动写入内容]\r\n1=编号=A\r\n2=没有的列=B\r\n"}) {
        test::TempDir dir;
        test::MakeRuleLibrary(dir / "lib", "", setup);
        test::RecordingMessages messages;
        ProjectDatabases databases(messages);
        EXPECT_FALSE(CreateProjectDatabase(databases, SystemPathOf(dir / "p"), SystemPathOf(dir / "lib"), "1"));
        ASSERT_EQ(messages.messages.size(), 1u);
        // Only the beginning is compared because the column name that follows differs between the
        // two settings.
        EXPECT_TRUE(messages.messages[0].starts_with("措施表无法增加记录\r\n(table 措施表 has no column named "))
            << messages.messages[0];
        EXPECT_EQ(databases.Project(), nullptr);
        EXPECT_TRUE(QueryRows(dir / "p" / u8"工程库.DB", "select * from 措施表").empty());
    }
}

// The column is named 备注"x. Inside a quoted SQL identifier a double quote is written twice, hence
// the doubled quotes in the statements here, while the settings file holds the name with a single
// one.
TEST_F(CreateProject, ColumnNamesFromSettingsAreQuoted) {
    test::TempDir dir;
    test::MakeRuleLibrary(dir / "lib", "", "[措施表_自动写入内容]\r\n1=备注\"x=值\r\n");
    // This has to follow MakeRuleLibrary, since it adds the column to the template database made
    // there; the project's copy then has it too.
    test::MakeDatabase(dir / "lib" / u8"工程库.DB", "alter table 措施表 add column \"备注\"\"x\" text;");
    test::RecordingMessages messages;
    ProjectDatabases databases(messages);
    ASSERT_TRUE(CreateProjectDatabase(databases, SystemPathOf(dir / "p"), SystemPathOf(dir / "lib"), "1"));
    CloseProjectDatabases(databases);
    EXPECT_EQ(QueryRows(dir / "p" / u8"工程库.DB", "select Sort, \"备注\"\"x\" from 措施表"), (Rows{{"1", "值"}}));
}

// The settings lack the seed section, so no rows are added, but the row already in the template's
// 措施表 must reach the project's copy unchanged.
TEST_F(CreateProject, EmptyOrMissingSeedSectionStillCommits) {
    test::TempDir dir;
    test::MakeRuleLibrary(dir / "lib", "", "[其他]\r\na=b\r\n");
    test::MakeDatabase(dir / "lib" / u8"工程库.DB", "insert into 措施表(Sort,编号) values(1,'T');");
    test::RecordingMessages messages;
    ProjectDatabases databases(messages);
    ASSERT_TRUE(CreateProjectDatabase(databases, SystemPathOf(dir / "p"), SystemPathOf(dir / "lib"), "1"));
    // No transaction is left open: a statement outside one commits by itself.
    EXPECT_EQ(sqlite3_get_autocommit(databases.Project()->Handle()), 1);
    CloseProjectDatabases(databases);
    EXPECT_EQ(QueryRows(dir / "p" / u8"工程库.DB", "select Sort, 编号 from 措施表"), (Rows{{"1", "T"}}));
}

}  // namespace
}  // namespace p2q
