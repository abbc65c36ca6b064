// The statement failure report of the resource lookups.

#include <gtest/gtest.h>

#include "platform/sqlite/sqlite_database.h"
#include "platform/text/codepage.h"
#include "target/projectdb/statement_report.h"
#include "tests/target/projectdb/pdb_test_support.h"

namespace p2q {
namespace {

// Checks the report through SqliteDatabase and its statements instead of a raw sqlite3 handle.
TEST(StatementReport, FailureReportHasItsFixedForm) {
    const auto db = SqliteDatabase::OpenInMemory();
    ASSERT_TRUE(db->Run("create table 资源库(编号 text, 材料 text, Sort integer)"_cp));
    ASSERT_TRUE(db->Run("insert into 资源库 values('A1', '材', 1)"_cp));
    // A failed prepare does not throw; the statement keeps the result code for the report.
    SqliteStatement missing = db->Prepare("select 没有的列 from 资源库"_cp);
    {
        // Scoped so that the second capture below begins after this one has restored the sink.
        test::ReportCapture capture;
        ReportStatementFailure(missing.PrepareResult(), *db);
        EXPECT_EQ(Utf8FromCp936(capture.text), "准备失败，错误码:1，错误原因:no such column: 没有的列/n");
    }
    SqliteStatement empty = db->Prepare("select * from 资源库 where 编号='none'"_cp);
    // No row matches, yet the prepare succeeded, which is why the report below carries code 0.
    EXPECT_FALSE(empty.Step());
    test::ReportCapture capture;
    ReportStatementFailure(empty.PrepareResult(), *db);
    EXPECT_TRUE(capture.text.starts_with("准备失败，错误码:0，错误原因:"_cp)) << Utf8FromCp936(capture.text);
    EXPECT_TRUE(capture.text.ends_with("/n"));
}

}  // namespace
}  // namespace p2q
