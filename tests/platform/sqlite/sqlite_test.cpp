// The SQLite layer: column access by name, bound values, commands, kept statements, texts.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

// Every row of `sql` (UTF-8) on `db`, each column as UTF-8 text ("<null>" for NULL).
std::vector<std::vector<std::string>> QueryRows(SqliteDatabase& db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    SqliteStatement statement = db.Prepare(Cp936FromUtf8(sql));
    while (statement.Step()) {
        std::vector<std::string> row;
        for (int i = 0; i < statement.ColumnCount(); ++i) {
            row.push_back(statement.ColumnType(i) == SQLITE_NULL ? "<null>" : std::string(statement.Bytes(i)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

class Sqlite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_->Run("create table 资源库(编号 text, 材料 text, Sort integer)"_cp));
        ASSERT_TRUE(db_->Run("insert into 资源库 values('A1', '材', 1)"_cp));
    }
    std::unique_ptr<SqliteDatabase> db_ = SqliteDatabase::OpenInMemory();
};

TEST_F(Sqlite, FindsColumnsByTheirSystemName) {
    SqliteStatement s = db_->Prepare("select 编号, 材料, 编号 as 材料, Sort from 资源库"_cp);
    ASSERT_TRUE(s.Prepared());
    // Names are known before the first step.
    EXPECT_EQ(s.IndexOf("材料"_cp), 1);  // a name that occurs twice: the first
    EXPECT_EQ(s.IndexOf({}), -1);        // no name
    EXPECT_EQ(s.IndexOf("sort"), -1);    // case-sensitive
    EXPECT_EQ(s.IndexOf("Sort"), 3);
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.TextByName("材料"_cp), "材"_cp);
    EXPECT_EQ(s.TextByName("三材"_cp), "");
    EXPECT_EQ(s.Int(3), 1);

    SqliteStatement command = db_->Prepare("create table t(x)");
    EXPECT_EQ(command.IndexOf("x"), -1);  // no result columns
}

TEST_F(Sqlite, ValuesWithQuotesAreStoredAndFoundUnchanged) {
    const std::string value = "O'Neil \"甲\" '); drop table 资源库; --"_cp;
    ASSERT_TRUE(db_->Run("insert into 资源库(编号, 材料) values(?, ?)"_cp, {value, "x"}));
    SqliteStatement s = db_->Prepare("select 材料 from 资源库 where 编号=?"_cp, {value});
    ASSERT_TRUE(s.Found());
    EXPECT_EQ(s.Text(0), "x");
    // Every value goes in as text: the column's type decides what is kept.
    ASSERT_TRUE(db_->Run("insert into 资源库(编号, Sort) values('B', ?)"_cp, {"12"}));
    EXPECT_TRUE(db_->Prepare("select * from 资源库 where Sort='12'"_cp).Found());
    EXPECT_EQ(QueryRows(*db_, "select typeof(Sort) from 资源库 where 编号='B'"),
              (std::vector<std::vector<std::string>>{{"integer"}}));
}

TEST_F(Sqlite, FailuresAreReportedAsFalse) {
    EXPECT_FALSE(db_->Run("insert into 没有的表 values(1)"_cp));
    EXPECT_FALSE(db_->Run("insert into 没有的表 values(?)"_cp, {"1"}));
    EXPECT_FALSE(db_->Run("select 1", {}));                 // a row is not SQLITE_DONE
    EXPECT_FALSE(db_->Run("insert into 资源库(编号) values(?)"_cp, {"a", "b"}));  // one value too many
    SqliteStatement missing = db_->Prepare("select 没有的列 from 资源库"_cp);
    EXPECT_FALSE(missing.Prepared());
    EXPECT_NE(missing.PrepareResult(), SQLITE_OK);
    EXPECT_EQ(Utf8FromCp936(db_->ErrorText()), "no such column: 没有的列");
    EXPECT_FALSE(missing.Step());
    EXPECT_EQ(missing.Text(0), "");
    EXPECT_FALSE(db_->Prepare("select * from 资源库 where 编号=?"_cp, {"none"}).Found());
}

TEST_F(Sqlite, KeptStatementsBehaveAsFreshOnes) {
    const std::string lookup = "select 材料 from 资源库 where 编号=?"_cp;
    {
        SqliteStatement first = db_->Prepare(lookup, {"A1"});
        ASSERT_TRUE(first.Found());
        // A second user of the same text while the first is in use gets a statement of its own.
        SqliteStatement second = db_->Prepare(lookup, {"none"});
        EXPECT_FALSE(second.Found());
        EXPECT_EQ(first.Text(0), "材"_cp);
    }
    // Given back reset and with its values cleared: the next user starts afresh.
    SqliteStatement again = db_->Prepare(lookup);
    EXPECT_FALSE(again.Found());  // a cleared value is NULL and finds nothing
    again.Finalize();
    EXPECT_TRUE(db_->Prepare(lookup, {"A1"}).Found());
}

// A kept statement keeps its texts bound, several at once, and finds its columns by name again
// when its table gains one.
TEST_F(Sqlite, KeptStatementsKeepTheirTextsAndFollowANewColumn) {
    ASSERT_TRUE(db_->Run("insert into 资源库 values('混凝土C20', '水泥=0.3', 2)"_cp));
    const std::string lookup = "select * from 资源库 where 编号=? and 材料=?"_cp;
    for (int round = 0; round < 2; ++round) {
        SqliteStatement found = db_->Prepare(lookup, {"混凝土C20"_cp, "水泥=0.3"_cp});
        ASSERT_TRUE(found.Found());
        EXPECT_EQ(found.TextByName("Sort"), "2");
        EXPECT_EQ(found.IndexOf("PbVa"), -1);
    }
    ASSERT_TRUE(db_->Run("alter table 资源库 add column PbVa text"_cp));
    ASSERT_TRUE(db_->Run("update 资源库 set PbVa='P050001' where Sort=2"_cp));
    SqliteStatement found = db_->Prepare(lookup, {"混凝土C20"_cp, "水泥=0.3"_cp});
    ASSERT_TRUE(found.Found());
    EXPECT_EQ(found.TextByName("PbVa"), "P050001");
}

// A statement SQLite cannot stop for the pump runs beside it: the pump turns on the caller's
// thread meanwhile, and what it throws comes once the statement has done its work.
TEST_F(Sqlite, RunWhilePumpingTurnsThePumpOnTheCallersThread) {
    ASSERT_TRUE(sqlite3_create_function(
                    db_->Handle(), "pause", 1, SQLITE_UTF8, nullptr,
                    [](sqlite3_context* context, int, sqlite3_value** argv) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(sqlite3_value_int(argv[0])));
                        sqlite3_result_int(context, 1);
                    },
                    nullptr, nullptr) == SQLITE_OK);
    const std::thread::id caller = std::this_thread::get_id();
    int turns = 0;
    bool elsewhere = false;
    db_->SetPump([&] {
        ++turns;
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    EXPECT_TRUE(db_->RunWhilePumping("update 资源库 set Sort=pause(120)"_cp));
    EXPECT_GE(turns, 3);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(QueryRows(*db_, "select Sort from 资源库"), std::vector<std::vector<std::string>>{{"1"}});
    EXPECT_FALSE(db_->RunWhilePumping("update 没有的表 set Sort=1"_cp));

    db_->SetPump([] { throw std::runtime_error("stopped"); });
    EXPECT_THROW(db_->RunWhilePumping("update 资源库 set Sort=pause(60)+1"_cp), std::runtime_error);
    db_->SetPump({});
    EXPECT_EQ(QueryRows(*db_, "select Sort from 资源库"), std::vector<std::vector<std::string>>{{"2"}});
}

TEST(SqliteOpen, RefusesMissingFilesAndFilesThatAreNotDatabases) {
    test::TempDir dir;
    EXPECT_THROW(SqliteDatabase::OpenExisting(SystemPath(dir / "none.db")), Error);
    test::WriteFileBytes(dir / "x.db", std::string(4096, 'x'));
    try {
        SqliteDatabase::OpenExisting(SystemPath(dir / "x.db"));
        ADD_FAILURE() << "opened a file that is not a database";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Io);
        EXPECT_NE(std::string(error.what()).find("x.db"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));  // never created
}

TEST(QuoteIdentifier, DoublesEmbeddedQuotes) {
    EXPECT_EQ(QuoteIdentifier("Sort"), "\"Sort\"");
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuoteIdentifier(""), "\"\"");
}

TEST(TextConversion, NullAndRoundTrip) {
    const auto db = SqliteDatabase::OpenInMemory();
    SqliteStatement null = db->Prepare("select null");
    ASSERT_TRUE(null.Step());
    EXPECT_EQ(null.Text(0), "");
    EXPECT_EQ(Cp936FromUtf8("\xEE\x80\xAF"), "\xAA\xD0");  // the material separator
    EXPECT_EQ(Utf8FromCp936("\xAA\xD0"), "\xEE\x80\xAF");
    EXPECT_EQ(Utf8FromCp936(""), "");
    // A system text is stored as UTF-8 and read back as it was.
    SqliteStatement separator = db->Prepare("select ?, ?", {"\xAA\xD0", "\xAA\xD0"});
    ASSERT_TRUE(separator.Step());
    EXPECT_EQ(separator.Bytes(0), "\xEE\x80\xAF");
    EXPECT_EQ(separator.Text(1), "\xAA\xD0");
}

}  // namespace
}  // namespace p2q
