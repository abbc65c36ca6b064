// The source rows as SQLite virtual tables: every statement gives what it gives over an ordinary
// SQLite table holding the same values, and the rows cannot change under a statement that reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/sqlite/sqlite_database.h"
#include "source/mirror_schema.h"
#include "source/mirror_vtab.h"
#include "source/source_rows.h"

namespace p2q {
namespace {

struct Blob {
    std::string bytes;
};
using Cell = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// Columns t (TEXT: texts and nulls, so that lookups serve it), r (REAL: numbers, nulls and one
// text that reads as no number) and i (INTEGER).
const std::vector<MirrorColumn> kColumns = {
    {"t", SourceKind::Text}, {"r", SourceKind::Double}, {"i", SourceKind::Integer}};

std::vector<std::vector<Cell>> MakeRows();
const std::vector<std::vector<Cell>> kRows = MakeRows();

std::vector<std::vector<Cell>> MakeRows() {
    std::vector<std::vector<Cell>> rows = {
        {std::string("b"), 2.5, std::int64_t{3}},
        {std::string("a"), 10.0, std::int64_t{1}},
        {std::monostate{}, std::monostate{}, std::int64_t{3}},
        {std::string("10"), -1.5, std::monostate{}},
        {std::string("B"), std::string("abc"), std::int64_t{2}},
        {std::string(""), 2.0, std::int64_t{1}},
        {std::string("a"), 2.5, std::int64_t{-7}},
        {std::string("\xB2\xE3"), 0.0, std::int64_t{3}},  // "层" in code page 936
        {std::string("ab"), 1e300, std::int64_t{2}},
        {std::string("b"), std::monostate{}, std::int64_t{1}},
        {std::string("2.5"), 3.0, std::int64_t{4}},
        {std::string("1.0e+300"), 3.5, std::int64_t{4}},
        // Texts alike in their first eight bytes, ordered by what follows.
        {std::string("abcdefgh1"), 4.0, std::int64_t{5}},
        {std::string("abcdefgh"), 4.5, std::int64_t{5}},
        {std::string("abcdefgh0z"), 5.0, std::int64_t{6}},
    };
    // Lookups of more rows than are put in order apart: "d" with numbers repeating.
    for (int k = 0; k < 20; ++k) rows.push_back({std::string("d"), static_cast<double>(k % 5), std::int64_t{k % 3}});
    return rows;
}

class MirrorVirtualTable : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& row : kRows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (const auto* text = std::get_if<std::string>(&row[c])) {
                    rows_.AddText(c, *text);
                } else if (const auto* whole = std::get_if<std::int64_t>(&row[c])) {
                    rows_.AddInteger(c, *whole);
                } else if (const auto* real = std::get_if<double>(&row[c])) {
                    rows_.AddReal(c, *real);
                } else {
                    rows_.AddNull(c);
                }
            }
            rows_.EndRow();
        }
        tables_.Create("v", rows_, "v");
        db_->MustRun("create table p(t " + DeclaredTypeOf(SourceKind::Text) + ", r " + DeclaredTypeOf(SourceKind::Double) +
                         ", i " + DeclaredTypeOf(SourceKind::Integer) + ")",
                     "p");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db_->Handle(), "insert into p values(?,?,?)", -1, &insert, nullptr);
        for (const auto& row : kRows) {
            for (std::size_t c = 0; c < row.size(); ++c) Bind(insert, static_cast<int>(c) + 1, row[c]);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }

    static void Bind(sqlite3_stmt* statement, int at, const Cell& value) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            sqlite3_bind_text(statement, at, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement, at, *whole);
        } else if (const auto* real = std::get_if<double>(&value)) {
            sqlite3_bind_double(statement, at, *real);
        } else if (const auto* blob = std::get_if<Blob>(&value)) {
            sqlite3_bind_blob(statement, at, blob->bytes.data(), static_cast<int>(blob->bytes.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, at);
        }
    }

    // Every row of `sql` (with "X" standing for the table), each value with its type; `exact`: the
    // statement prepared as the source's own statements are (exact lookups).
    std::string Result(std::string sql, const std::vector<Cell>& values, const std::string& table, bool exact = false) {
        sql.replace(sql.find('X'), 1, table);
        sqlite3_stmt* statement = nullptr;
        SqliteStatement own;
        if (exact) {
            own = tables_.PrepareWithExactLookups(sql);
            statement = own.Handle();
            if (!statement) return std::string("cannot prepare: ") + sqlite3_errmsg(db_->Handle());
        } else if (sqlite3_prepare_v2(db_->Handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return std::string("cannot prepare: ") + sqlite3_errmsg(db_->Handle());
        }
        for (std::size_t i = 0; i < values.size(); ++i) Bind(statement, static_cast<int>(i) + 1, values[i]);
        std::string result;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const int type = sqlite3_column_type(statement, c);
                const unsigned char* text = sqlite3_column_text(statement, c);
                result += std::to_string(type) + ":" + (text ? reinterpret_cast<const char*>(text) : "") + "|";
            }
            result += "\n";
        }
        if (step != SQLITE_DONE) result += std::string("failed: ") + sqlite3_errmsg(db_->Handle());
        if (!exact) sqlite3_finalize(statement);
        return result;
    }

    std::unique_ptr<SqliteDatabase> db_ = SqliteDatabase::OpenInMemory();
    std::function<void()> pump_;
    MirrorVirtualTables tables_{*db_, pump_};
    SourceRows rows_{kColumns};
};

TEST_F(MirrorVirtualTable, StatementsGiveWhatTheyGiveOverAnOrdinaryTable) {
    struct Case {
        std::string sql;
        std::vector<Cell> values;
        bool boundValuesOnly = true;  // may be prepared as the source's own statements are
    };
    const std::vector<Case> cases = {
        // Orders the table gives itself: nulls first, numbers by value, texts byte by byte.
        {"select t,r,i,rowid from X order by t,rowid"},
        {"select t,r,i,rowid from X order by r desc,rowid"},
        {"select t,r,i,rowid from X order by i,t desc,rowid"},
        {"select rowid,t from X order by rowid desc"},
        // Another collation than the table's: SQLite sorts.
        {"select t,rowid from X order by t collate nocase,rowid"},
        {"select t,count(*),sum(i),min(r) from X group by t order by t"},
        {"select i,t,count(*) from X group by i,t order by i,t"},
        // Lookups: equal texts, and values that are no texts compared as SQLite compares them with
        // a column of text affinity.
        {"select rowid,t from X where t=? order by rowid", {std::string("a")}},
        {"select rowid,t from X where t=? order by rowid", {std::string("A")}},
        {"select rowid,t from X where t=? order by rowid", {std::int64_t{10}}},
        {"select rowid,t from X where t=? order by rowid", {10.0}},
        {"select rowid,t from X where t=? order by rowid", {2.5}},
        {"select rowid,t from X where t=? order by rowid", {1e300}},
        {"select rowid,t from X where t=? order by rowid", {Blob{"a"}}},
        {"select rowid,t from X where t=? order by rowid", {std::monostate{}}},
        {"select rowid,t from X where t=? order by rowid", {std::string("")}},
        {"select rowid,t from X where t=? order by rowid", {std::string("\xB2\xE3")}},
        {"select rowid,t from X where t=? order by rowid", {std::string("nothing")}},
        {"select rowid,t,i from X where t=? and i=? order by rowid", {std::string("b"), std::int64_t{3}}},
        {"select rowid,t,i from X where t=? and i=? order by rowid", {std::string("b"), std::string("3")}},
        {"select rowid from X where t=? collate nocase order by rowid", {std::string("B")}},
        {"select rowid,r from X where r=? order by rowid", {std::string("2.5")}},
        {"select rowid,r from X where r=? order by rowid", {std::int64_t{2}}},
        {"select rowid,r from X where r=? order by rowid", {std::string("abc")}},
        {"select rowid,t from X where t>? order by t,rowid", {std::string("a")}},
        {"select rowid,t from X where t=1 or t='b' order by rowid"},
        {"select rowid,t from X where t in ('a','ab') order by rowid"},
        // A value with an affinity of its own: SQLite compares a REAL, INTEGER or CAST value with
        // the texts as numbers ("10" equals 10.0), a BLOB column's value as it is.
        {"select rowid,t from X where t=cast(? as real) order by rowid", {std::int64_t{10}}, false},
        {"select rowid,t from X where t=cast(? as integer) order by rowid", {std::string("2.5")}, false},
        {"select n.rowid,o.rowid from n join X o on o.t=n.x order by 1,2", {}, false},
        {"select n.rowid,o.rowid from n join X o on o.t=n.k order by 1,2", {}, false},
        {"select n.rowid,o.rowid from n join X o on o.t=n.b order by 1,2", {}, false},
        {"select n.rowid,o.rowid from n left join X o on o.t=n.x order by 1,2", {}, false},
        // Literals have no affinity either.
        {"select rowid,t from X where t=10 order by rowid"},
        {"select rowid,t from X where t=2.5 and i=4 order by rowid"},
        {"select rowid,t from X where t='b' and t=? order by rowid", {std::string("b")}},
        // The rows of a lookup in another order than the table's.
        {"select rowid,t,r,i from X where t=? order by r,rowid", {std::string("b")}},
        {"select rowid,t,r,i from X where t=? order by r desc,rowid", {std::string("a")}},
        {"select rowid,t,r,i from X where t=? order by i desc,rowid desc", {std::string("a")}},
        {"select rowid from X where t=? order by rowid desc", {std::string("b")}},
        // Few rows, then many (the whole table's order made), then few again in that order.
        {"select rowid,r,i from X where t=? order by r,i desc,rowid", {std::string("a")}},
        {"select rowid,r,i from X where t=? order by r,i desc,rowid", {std::string("d")}},
        {"select rowid,r,i from X where t=? order by r,i desc,rowid", {std::string("b")}},
        {"select rowid,r,i from X where t=? order by r desc,rowid desc", {std::string("d")}},
    };
    db_->MustRun("create table n(k INTEGER, x REAL, b BLOB)", "n");
    db_->MustRun("insert into n values(10, 10.0, 10), (2, 2.5, '10'), (3, 1e300, x'61'), ('b', 'ab', 'b')", "n");
    for (const Case& c : cases) {
        const std::string expected = Result(c.sql, c.values, "p");
        EXPECT_EQ(Result(c.sql, c.values, "v"), expected) << c.sql;
        if (c.boundValuesOnly) {
            EXPECT_EQ(Result(c.sql, c.values, "v", true), expected) << "exact: " << c.sql;
        }
    }
}

// A few rows put in order by comparing them come as they come in the order of the whole table:
// nulls, numbers and texts in one column, equal values, keys descending, the row number as a key.
TEST_F(MirrorVirtualTable, RowsSortedApartComeInTheWholeTablesOrder) {
    using Key = SourceRows::OrderKey;
    const std::vector<std::vector<Key>> orders = {{{0, false}},
                                                  {{1, true}},
                                                  {{2, false}, {0, true}},
                                                  {{2, false}, {-1, true}},
                                                  {{-1, true}, {0, false}},
                                                  {{1, false}, {2, false}, {0, false}},
                                                  {{2, true}}};
    const std::vector<std::vector<std::uint32_t>> subsets = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 0, 6, 1}, {9, 2, 5}, {3, 10}, {4}};
    for (const auto& keys : orders) {
        const std::vector<std::uint32_t> whole = rows_.Order(keys, {});
        for (const auto& subset : subsets) {
            std::vector<std::uint32_t> expected;
            for (const std::uint32_t row : whole) {
                if (std::find(subset.begin(), subset.end(), row) != subset.end()) expected.push_back(row);
            }
            std::vector<std::uint32_t> sorted = subset;
            rows_.SortRows(sorted, keys);
            EXPECT_EQ(sorted, expected) << "keys " << keys.size() << ", first column " << keys[0].column;
        }
    }
}

TEST_F(MirrorVirtualTable, RowsCannotChangeUnderAStatementAndLookupsFollowEdits) {
    sqlite3_stmt* reading = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_->Handle(), "select t from v where t='a'", -1, &reading, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
    const SourceRows::Value text{SourceRows::Type::Text, 0, 0, "c"};
    EXPECT_THROW(rows_.Set(1, 0, text), Error);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(reading, 0))), "a");
    sqlite3_finalize(reading);

    rows_.Set(1, 0, text);  // row 2: "a" becomes "c"
    EXPECT_EQ(Result("select rowid from X where t=?", {std::string("a")}, "v"), "1:7|\n");
    EXPECT_EQ(Result("select rowid from X where t=?", {std::string("c")}, "v"), "1:2|\n");
    db_->MustRun("update p set t='c' where rowid=2", "p");
    EXPECT_EQ(Result("select t,rowid from X order by t,rowid", {}, "v"), Result("select t,rowid from X order by t,rowid", {}, "p"));
    rows_.Set(1, 0, SourceRows::Value{});  // and then null
    EXPECT_EQ(Result("select rowid from X where t is null order by rowid", {}, "v"), "1:2|\n1:3|\n");

    // Numbers put into the text column: its lookups compare them as SQLite's texts of them.
    rows_.Set(0, 0, SourceRows::Value{SourceRows::Type::Integer, 10, 0, {}});
    rows_.Set(4, 0, SourceRows::Value{SourceRows::Type::Real, 0, 2.5, {}});
    rows_.Set(5, 0, SourceRows::Value{SourceRows::Type::Real, 0, 1e300, {}});
    db_->MustRun("update p set t=null where rowid=2", "p");
    db_->MustRun("update p set t=10 where rowid=1", "p");
    db_->MustRun("update p set t=2.5 where rowid=5", "p");
    db_->MustRun("update p set t=1e300 where rowid=6", "p");
    for (const Cell& value : std::vector<Cell>{std::string("10"), std::int64_t{10}, 10.0, std::string("2.5"), 2.5,
                                               std::string("1.0e+300"), 1e300, std::string("b"), std::monostate{}}) {
        // (The ordinary table holds the texts themselves: its column turns numbers into texts.)
        const std::string sql = "select rowid from X where t=? order by i,rowid";
        EXPECT_EQ(Result(sql, {value}, "v"), Result(sql, {value}, "p")) << Result(sql, {value}, "p");
        EXPECT_EQ(Result(sql, {value}, "v", true), Result(sql, {value}, "p")) << "exact: " << Result(sql, {value}, "p");
    }
}

}  // namespace
}  // namespace p2q
