// The SQLite access layer: column access by name, bound values, commands, the failure report.

#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "target/projectdb/sqlite_access.h"
#include "target/projectdb/statement_report.h"
#include "tests/target/projectdb/pdb_test_support.h"

namespace p2q {
namespace {

// Every test starts with a new in-memory database holding one table and one row. Statements are
// passed in code page 936, hence the _cp literals.
class SqliteAccess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_TRUE(RunStatement(db_, "create table 资源库(编号 text, 材料 text, Sort integer)"_cp));
        ASSERT_TRUE(RunStatement(db_, "insert into 资源库 values('A1', '材', 1)"_cp));
    }
    // sqlite3_close refuses while statements are unfinalized. The LookupStatement objects are
    // locals of the test bodies, so they are gone before this runs.
    void TearDown() override { sqlite3_close(db_); }
    sqlite3* db_ = nullptr;
};

TEST_F(SqliteAccess, FindsColumnsByTheirSystemName) {
    // The alias makes 材料 the name of columns 1 and 2, which pushes Sort to index 3.
    LookupStatement s(db_, "select 编号, 材料, 编号 as 材料, Sort from 资源库"_cp);
    ASSERT_TRUE(s.Prepared());
    // Names are known before the first step.
    EXPECT_EQ(ColumnIndexByName(s.Handle(), "材料"_cp), 1);  // a name that occurs twice: the first
    // A null name counts as an unknown column and gives -1.
    EXPECT_EQ(ColumnIndexByName(s.Handle(), static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(ColumnIndexByName(s.Handle(), "sort"), -1);    // case-sensitive
    EXPECT_EQ(ColumnIndexByName(s.Handle(), "Sort"), 3);
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(ColumnTextByName(s.Handle(), "材料"_cp), "材"_cp);
    // A column absent from the result reads as empty text, so callers cannot tell it from an empty
    // value by the text alone.
    EXPECT_EQ(ColumnTextByName(s.Handle(), "三材"_cp), "");
    EXPECT_EQ(s.Int(3), 1);

    // Prepared but never stepped, so table t is not created.
    LookupStatement command(db_, "create table t(x)");
    EXPECT_EQ(ColumnIndexByName(command.Handle(), "x"), -1);  // no result columns
}

TEST_F(SqliteAccess, ValuesWithQuotesAreStoredAndFoundUnchanged) {
    // Holds both kinds of quote and a complete drop statement. Because it is bound, not spliced
    // into the SQL, it stays plain data, and the table is still there for the next lookup.
    const std::string value = "O'Neil \"甲\" '); drop table 资源库; --"_cp;
    ASSERT_TRUE(RunStatement(db_, "insert into 资源库(编号, 材料) values(?, ?)"_cp, {value, "x"}));
    LookupStatement s(db_, "select 材料 from 资源库 where 编号=?"_cp, {value});
    ASSERT_TRUE(s.Found());
    EXPECT_EQ(s.Text(0), "x");
    // Every value goes in as text: the column's type decides what is kept.
    ASSERT_TRUE(RunStatement(db_, "insert into 资源库(编号, Sort) values('B', ?)"_cp, {"12"}));
    // The integer affinity of Sort turns the bound text "12" into the number 12 on storing, and
    // does the same to the literal '12' in this comparison. That is why typeof reports integer.
    EXPECT_TRUE(LookupStatement(db_, "select * from 资源库 where Sort='12'"_cp).Found());
    EXPECT_EQ(test::QueryRows(db_, "select typeof(Sort) from 资源库 where 编号='B'"), (test::Rows{{"integer"}}));
}

TEST_F(SqliteAccess, FailuresAreReportedAsFalse) {
    EXPECT_FALSE(RunStatement(db_, "insert into 没有的表 values(1)"_cp));
    EXPECT_FALSE(RunStatement(db_, "insert into 没有的表 values(?)"_cp, {"1"}));
    EXPECT_FALSE(RunStatement(db_, "select 1", {}));                 // a row is not SQLITE_DONE
    // Binding to a second parameter that the SQL does not have fails, and that failure counts as
    // well.
    EXPECT_FALSE(RunStatement(db_, "insert into 资源库(编号) values(?)"_cp, {"a", "b"}));  // one value too many
    LookupStatement missing(db_, "select 没有的列 from 资源库"_cp);
    EXPECT_FALSE(missing.Prepared());
    EXPECT_NE(missing.PrepareResult(), SQLITE_OK);
    // A statement that failed to prepare can still be used: stepping gives false and reading a
    // column gives empty text.
    EXPECT_FALSE(missing.Step());
    EXPECT_EQ(missing.Text(0), "");
    EXPECT_FALSE(LookupStatement(db_, "select * from 资源库 where 编号=?"_cp, {"none"}).Found());
}

TEST_F(SqliteAccess, FailureReportHasItsFixedForm) {
    LookupStatement missing(db_, "select 没有的列 from 资源库"_cp);
    {
        // The inner block ends this capture, restoring the earlier sink before the second one
        // starts with empty text.
        test::ReportCapture capture;
        ReportStatementFailure(missing.PrepareResult(), db_);
        // The report ends in the two characters "/" and "n", not in a line break; the comparison
        // is exact.
        EXPECT_EQ(Utf8FromCp936(capture.text), "准备失败，错误码:1，错误原因:no such column: 没有的列/n");
    }
    LookupStatement empty(db_, "select * from 资源库 where 编号='none'"_cp);
    EXPECT_FALSE(empty.Step());
    test::ReportCapture capture;
    // Finding no row is not a prepare error, so the result passed on is SQLITE_OK and the report
    // shows code 0. Only its start and end are compared, leaving the reason text open.
    ReportStatementFailure(empty.PrepareResult(), db_);
    EXPECT_TRUE(capture.text.starts_with("准备失败，错误码:0，错误原因:"_cp)) << Utf8FromCp936(capture.text);
    EXPECT_TRUE(capture.text.ends_with("/n"));
}

// Each quote inside the name is doubled and the whole is wrapped, so a"b grows from three
// characters to six; an empty name still gets its pair.
TEST(QuoteIdentifier, DoublesEmbeddedQuotes) {
    EXPECT_EQ(QuoteIdentifier("Sort"), "\"Sort\"");
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuoteIdentifier(""), "\"\"");
}

TEST(TextConversion, NullAndRoundTrip) {
    EXPECT_EQ(Utf8ToAnsi(static_cast<const char*>(nullptr)), "");
    // Two bytes in code page 936 become three in UTF-8, so lengths differ between the forms; both
    // directions are checked to show that nothing is lost.
    EXPECT_EQ(Utf8ToAnsi("\xEE\x80\xAF"), "\xAA\xD0");  // the material separator
    EXPECT_EQ(AnsiToUtf8("\xAA\xD0"), "\xEE\x80\xAF");
    EXPECT_EQ(AnsiToUtf8(""), "");
}

}  // namespace
}  // namespace p2q
