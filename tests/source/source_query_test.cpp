// The source connection and its statements over files made with the Jet writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"
#include "source/bill_code_fill.h"
#include "source/source_query.h"
#include "source/statements.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

using test::BillSourceRow;
using test::QuotaSourceRow;
using test::SourceFileLayout;

class SourceQueries : public ::testing::Test {
protected:
    // Every call writes the same path. A test that loads twice therefore closes the connection or
    // drops its write-backs before it replaces the file.
    void Load(const SourceFileLayout& layout) {
        test::WriteSourceFile(dir_ / "source.tdb", layout);
        connection_.SetFile(SystemPath(dir_ / "source.tdb"));
    }
    // The rows of an opened query, each as its fields' texts joined by "|".
    static std::vector<std::string> Rows(SourceQuery& query, const std::vector<std::string>& fields) {
        std::vector<std::string> rows;
        for (query.First(); !query.Eof(); query.Next()) {
            // The separator depends on the text gathered so far, not on the field's position.
            // Fields "A", "", "1" give "A||1", while "", "6" give just "6", so an empty first
            // field leaves no trace in the expected rows.
            std::string row;
            for (const auto& field : fields) row += (row.empty() ? "" : "|") + query.FieldByName(field);
            rows.push_back(row);
        }
        return rows;
    }
    // Declaration order matters here: members are destroyed in reverse, so the query goes before
    // the connection it refers to, and the connection goes before the directory that holds its
    // file.
    test::TempDir dir_;
    SourceConnection connection_;
    SourceQuery query_{connection_, "QueryQdGcl"};
};

TEST_F(SourceQueries, GroupsArriveByBillCodeWithTheItemsOwnGroupFirst) {
    SourceFileLayout layout;
    // Seven rows make six groups, because rows 4 and 5 share bill and quota code and add up to
    // 4.25 + 6 = 10.25. Row 7 has a null quota code and stays apart from row 3, whose code is
    // empty; the null sorts first. Row 6 has no quantity, so its group's total is an empty text
    // and not 0.
    layout.bills = {
        {1, "010502001001", "", "矩形柱"_cp, "", "", 3.5, "1"},
        {2, "010502001001", "A4-18", "矩形柱 C20"_cp, "", "", 3.5, "1"},
        {3, "010401003001", "", "实心砖墙"_cp, "", "", 10, "2"},
        {4, "010401003001", "A3-10", "砖墙"_cp, "", "", 4.25, "2"},
        {5, "010401003001", "A3-10", "砖墙"_cp, "", "", 6, "1"},
        {6, "010401003001", "A3-1", "砖基础"_cp, "", "", std::nullopt, "1"},
        {7, "010401003001", std::nullopt, "null code"_cp, "", "", 1, "1"},
    };
    Load(layout);
    EXPECT_EQ(connection_.TableNames(), (std::vector<std::string>{"QDGCLJK", "DEGCLJK"}));
    query_.SetSql(BillGroupsSql(), kBillTable);
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 6);
    EXPECT_EQ(Rows(query_, {"QDH", "DEH", "XL_Total"}),
              (std::vector<std::string>{"010401003001||1", "010401003001||10", "010401003001|A3-1|",
                                        "010401003001|A3-10|10.25", "010502001001||3.5",
                                        "010502001001|A4-18|3.5"}));
    // The last row stays current after the walk.
    EXPECT_TRUE(query_.Eof());
    EXPECT_EQ(query_.RecNo(), 6);
    EXPECT_EQ(query_.FieldByName("DEH"), "A4-18");

    // A group's detail rows by floor; a null code never equals anything.
    SourceQuery detail(connection_, "ADOQuery1");
    detail.SetSql(BillGroupDetailSql(connection_), kBillTable);
    detail.Open({std::string("010401003001"), std::string("A3-10")});
    EXPECT_EQ(Rows(detail, {"LCH", "XL", "MC"}), (std::vector<std::string>{"1|6|砖墙"_cp, "2|4.25|砖墙"_cp}));
    detail.Open({std::string("010401003001"), SourceValue{}});
    EXPECT_EQ(detail.RecordCount(), 0);
}

TEST_F(SourceQueries, ValuesAreStoredAndComparedExactly) {
    SourceFileLayout layout;
    // Pasted into a statement, this text would close its literal and add a condition that is true
    // for each row. Bound as a value it is plain data and matches the single row that holds it.
    const std::string tricky = "A1-1' or '1'='1"_cp;
    layout.quotas = {
        {1, tricky, "名称 '引号' 100%"_cp, "0%;--", std::nullopt, 2, "3"},
        {2, "A1-1", "x", "", std::nullopt, 1, "3"},
        {3, "a1-1", "x", "", std::nullopt, 1, "3"},  // letter case counts
    };
    Load(layout);
    query_.SetSql(QuotaGroupDetailSql(connection_), kQuotaTable);
    query_.Open({tricky, "名称 '引号' 100%"_cp, std::string("0%;--")});
    ASSERT_EQ(query_.RecordCount(), 1);
    EXPECT_EQ(query_.FieldByName("DEH"), tricky);
    // An ordinary code must find its own row and nothing else: neither the longer text that begins
    // with it nor the lower-case a1-1.
    query_.Open({std::string("A1-1"), std::string("x"), std::string("")});
    EXPECT_EQ(query_.RecordCount(), 1);
}

TEST_F(SourceQueries, FloorsKeepTheSourcesRendering) {
    SourceFileLayout layout;
    layout.numericFloors = true;
    // 0.1 + 0.2 is slightly more than 0.3 as a double, and the expected text is still "0.3"; 1e-7
    // is expected as "1E-7". Floor 2.5 has to come before 10, which a comparison of texts would
    // turn round.
    layout.quotas = {{1, "A1-1", "x", "", std::nullopt, 0.1 + 0.2, std::nullopt, 10},
                   {2, "A1-1", "x", "", std::nullopt, 1e-7, std::nullopt, 2.5}};
    Load(layout);
    query_.SetSql(QuotaGroupDetailSql(connection_), kQuotaTable);
    query_.Open({std::string("A1-1"), std::string("x"), std::string("")});
    EXPECT_EQ(Rows(query_, {"LCH", "XL"}), (std::vector<std::string>{"2.5|1E-7", "10|0.3"}));  // numbers order as numbers
}

TEST_F(SourceQueries, GroupTotalsDoNotDependOnTheOrderOfTheRowsInTheFile) {
    // Added one by one, these give 1.62418021500578 in one order and ...579 in the other.
    const std::vector<double> quantities = {0.655013742607864, 0.085243356028389, 0.667953215807276,
                                            0.091178274626917, 0.124791625935339};
    for (const bool reversed : {false, true}) {
        SourceFileLayout layout;
        for (int i = 0; i < 5; ++i) {
            // The reversed round maps i = 0 to quantity 4, i = 1 to quantity 3 and so on. The
            // floor travels with its quantity, so both rounds hold the same data and differ in the
            // row order and ids alone.
            const int at = reversed ? 4 - i : i;
            const std::string floor = std::to_string(at + 1);
            layout.quotas.push_back({i + 1, "A1-1", "x", "", std::nullopt, quantities[at], floor});
            layout.bills.push_back({i + 1, "010101001001", "A1-1", "x", "", "", quantities[at], floor});
        }
        Load(layout);
        // Quota groups and bill groups are summed by separate statements, so both have to give the
        // same last digit in both rounds.
        query_.SetSql(QuotaGroupsSql(), kQuotaTable);
        query_.Open();
        EXPECT_EQ(Rows(query_, {"DEH", "XL_Total"}), (std::vector<std::string>{"A1-1|1.62418021500578"})) << reversed;
        query_.SetSql(BillGroupsSql(), kBillTable);
        query_.Open();
        EXPECT_EQ(Rows(query_, {"DEH", "XL_Total"}), (std::vector<std::string>{"A1-1|1.62418021500578"})) << reversed;
        // The next round writes a new file to the same path, so the connection lets go of this one
        // first.
        connection_.Close();
    }
}

// How SQLite answers `sql` on the mirror: its query plan, one step per line.
std::string QueryPlan(SourceConnection& connection, const std::string& sql) {
    sqlite3_stmt* plan = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(connection.Mirror().Handle(), ("explain query plan " + sql).c_str(), -1, &plan, nullptr), SQLITE_OK);
    // The fourth column of an "explain query plan" row is the readable step. SQLite owns that text
    // until the next step, so it is copied at once. If the statement failed to prepare, `plan` is
    // still null, stepping it gives an error code instead of a row, and the result is empty.
    std::string steps;
    while (sqlite3_step(plan) == SQLITE_ROW) steps += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)) + std::string("\n");
    sqlite3_finalize(plan);
    return steps;
}

TEST_F(SourceQueries, DetailQueriesAreLookupsAndWholeTablesAreNeverSortedBySqlite) {
    SourceFileLayout layout;
    // Bill 2 has an empty QDH on purpose: the fill pass below gives it the code of bill 1, which
    // moves the row from one lookup key to another.
    layout.bills = {{1, "010101001001", "", "x", "", "", 1, "1"}, {2, "", "A1-1", "y", "", "", 2, "1"}};
    layout.quotas = {{1, "A1-1", "x", "", std::nullopt, 1, "1"}, {2, "A1-2", "y", "", std::nullopt, 2, "2"}};
    Load(layout);
    SourceQuery detail(connection_, "ADOQuery1");
    detail.SetSql(BillGroupDetailSql(connection_), kBillTable);
    detail.Open({std::string(""), std::string("A1-1")});
    EXPECT_EQ(detail.RecordCount(), 1);
    RunBillCodeFillPass(query_);  // edits QDH after a lookup by it
    // The same values that found one row now have to find none. A lookup built before the fill
    // pass and kept unchanged would still return bill 2 under the empty code.
    detail.Open({std::string(""), std::string("A1-1")});
    EXPECT_EQ(detail.RecordCount(), 0);
    for (const auto& [table, sql] : std::vector<std::pair<const char*, std::string>>{
             {kBillTable, BillGroupDetailSql(connection_)},
             {kQuotaTable, QuotaGroupDetailSql(connection_)},
             {kQuotaTable, MissingQuotaGroupDetailSql(connection_)}}) {
        query_.SetSql(sql, table);
        query_.Open({std::string("A1-1"), std::string("x"), std::string()});
        // The rows are looked up by the texts and come in the statement's order (plan 3): SQLite
        // sorts nothing.
        const std::string plan = QueryPlan(connection_, sql);
        EXPECT_NE(plan.find("VIRTUAL TABLE INDEX 3:"), std::string::npos) << sql << "\n" << plan;
        // SQLite reports a sort or a grouping of its own as "USE TEMP B-TREE", so the absence of
        // that word shows that it took the order from the mirror's tables as given.
        EXPECT_EQ(plan.find("B-TREE"), std::string::npos) << sql << "\n" << plan;
    }
    // The statements over a whole table get its rows in their order: no sort inside SQLite.
    for (const std::string& sql : {FillPassSql(connection_), BillGroupsSql(), KeyPassSql(), QuotaGroupsSql(),
                                   LegacyQuotaGroupsSql()}) {
        const std::string plan = QueryPlan(connection_, sql);
        EXPECT_EQ(plan.find("B-TREE"), std::string::npos) << sql << "\n" << plan;
    }
    query_.SetSql(BillGroupDetailSql(connection_), kBillTable);
    query_.Open({std::string("010101001001"), std::string("A1-1")});
    EXPECT_EQ(Rows(query_, {"DEH", "XL"}), (std::vector<std::string>{"A1-1|2"}));  // the lookup follows the fill pass
}

// The rows a lookup finds come in the order SQLite itself gives them when it sorts (the same
// statement with its order given as expressions, which SQLite sorts): floors as texts and as
// numbers, nulls, ties broken by id and by the row, after an edit of the order's column, and
// for a value that is not a text (every row is given for SQLite to compare).
TEST_F(SourceQueries, LookedUpRowsComeInTheOrderSqliteSortsThemIn) {
    for (const bool numeric : {false, true}) {
        SCOPED_TRACE(numeric ? "floors as numbers" : "floors as texts");
        SourceFileLayout layout;
        layout.numericFloors = numeric;
        // The floor is filled in twice, as text in `lch` and as number in `lchNumber`, so the same
        // rows serve both layouts. A missing floor leaves both null. The text is chosen from 10, 2
        // and 1, so another number here would get the text "1".
        const auto quota = [](int id, const char* deh, double xl, std::optional<double> floor) {
            QuotaSourceRow row{id, deh, "x", "", std::nullopt, xl, std::nullopt};
            if (floor) row.lch = (*floor == 10 ? "10" : *floor == 2 ? "2" : "1");
            row.lchNumber = floor;
            return row;
        };
        // Traced by XL, text floors give 6, 5, 1, 2, 7, 8, 3, because "10" sorts before "2";
        // number floors give 6, 5, 2, 7, 8, 3, 1. The two rows with id 4 and floor 2 can be told
        // apart by rowid alone. The A1-2 row must stay out, which leaves seven of the eight.
        layout.quotas = {quota(7, "A1-1", 1, 10), quota(3, "A1-1", 2, 2),  quota(5, "A1-1", 3, 2),
                         quota(9, "A1-2", 4, 1),  quota(1, "A1-1", 5, 1),  quota(2, "A1-1", 6, std::nullopt),
                         quota(4, "A1-1", 7, 2),  quota(4, "A1-1", 8, 2)};
        Load(layout);
        const std::string sql = QuotaGroupDetailSql(connection_);
        std::string sorted = sql;
        // A leading plus turns a column into an expression, which a virtual table cannot promise
        // to deliver in order, so SQLite has to sort. If the statement's order clause is ever
        // worded differently, `find` gives npos and `replace` throws, so the comparison cannot
        // quietly run against an unchanged statement.
        sorted.replace(sorted.find("order by LCH,id,rowid"), std::string::npos, "order by +LCH,+id,+rowid");
        // Without this check both statements might take the same path, and comparing their rows
        // would prove nothing.
        ASSERT_NE(QueryPlan(connection_, sorted).find("B-TREE"), std::string::npos);
        // Runs both statements over the same values and reopens the query each time, so a call
        // made after an edit sees the edited rows. It returns the rows so that the caller can also
        // compare them across calls.
        const auto both = [&](const std::vector<SourceValue>& values) {
            query_.SetSql(sql, kQuotaTable);
            query_.Open(values);
            const std::vector<std::string> ours = Rows(query_, {"LCH", "XL"});
            query_.SetSql(sorted, kQuotaTable);
            query_.Open(values);
            EXPECT_EQ(ours, Rows(query_, {"LCH", "XL"}));
            return ours;
        };
        const std::vector<std::string> first = both({std::string("A1-1"), std::string("x"), std::string()});
        EXPECT_EQ(first.size(), 7u);
        EXPECT_EQ(first.front(), "6");  // the null floor first (an empty first field adds no separator)
        // After the floors change, the order follows.
        SourceQuery edit(connection_, "edit");
        // XL=3 picks the one row with id 5 and floor 2. Its new floor, 0.5 or "0", sorts after the
        // null and before 1, so the row moves from behind the other floor 2 rows to second place.
        edit.SetSql("select LCH from DEGCLJK where XL=3", kQuotaTable, true);
        edit.Open();
        edit.Edit();
        edit.SetFieldText("LCH", numeric ? "0.5" : "0");
        edit.Post();
        // The rows must differ from the first run as well as match SQLite's sort. An edit that
        // never reached the table would leave both statements agreeing on the old order.
        EXPECT_NE(both({std::string("A1-1"), std::string("x"), std::string()}), first);
        // A number where the statement compares with a text: SQLite compares every row.
        both({std::int64_t{1}, std::string("x"), std::string()});
    }
}

// A source with a large QDGCLJK (for a loading that takes a while) and a small DEGCLJK.
SourceFileLayout LargeBillTable(std::set<std::pair<std::string, std::string>>& groups) {
    SourceFileLayout layout;
    for (int i = 1; i <= 20000; ++i) {
        // Adding 10 keeps the suffix at two digits, 10 to 59, so each code is twelve characters
        // long. Every third row has an empty quota code; the others take one of 41. As 50, 41 and
        // 3 share no factor and 20000 rows cover their period of 6150, the set ends up with 50 *
        // (41 + 1) = 2100 groups.
        const std::string bill = "0105020010" + std::to_string(10 + i % 50);
        const std::string quota = i % 3 ? "A4-" + std::to_string(i % 41) : "";
        layout.bills.push_back({i, bill, quota, "矩形柱"_cp, "", "", i * 0.25, std::to_string(1 + i % 9)});
        groups.insert({bill, quota});
    }
    layout.quotas = {{1, "A1-1", "x", "", std::nullopt, 1.5, "1"}, {2, "A1-2", "y", "", std::nullopt, 2, "2"}};
    return layout;
}

std::vector<std::string> BillGroups(SourceConnection& connection) {
    // The query is local, so the function works on whichever connection it is given and leaves the
    // fixture's query alone. The separators are written unconditionally here, so an empty code
    // still shows in the text.
    SourceQuery query(connection, "QueryQdGcl");
    query.SetSql(BillGroupsSql(), kBillTable);
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back(query.FieldByName("QDH") + "|" + query.FieldByName("DEH") + "|" + query.FieldByName("XL_Total"));
    }
    return rows;
}

// Rows selected by their rowids, their columns served from the loaded rows, are what the
// statements selecting those columns give: the same rows in the same order, the same names, values
// and texts, for every kind of column the files have.
TEST_F(SourceQueries, RowsServedAreWhatTheStatementsSelectingThemGive) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        // Each one changes the layout after its rows are filled in and before the file is written.
        void (*shape)(SourceFileLayout&);
    };
    const Case cases[] = {
        {"plain", [](SourceFileLayout&) {}},
        {"floors as numbers", [](SourceFileLayout& layout) { layout.numericFloors = true; }},
        {"names in capitals", [](SourceFileLayout& layout) { layout.upperCaseNames = true; }},
        {"quantities as texts", [](SourceFileLayout& layout) { layout.textQuantities = true; }},
        {"no 编号 or Mark",
         [](SourceFileLayout& layout) {
             layout.withCodeColumn = false;
             layout.withMarkColumn = false;
         }},
    };
    for (const Case& shaped : cases) {
        SCOPED_TRACE(shaped.what);
        test::TempDir dir;
        SourceFileLayout layout;
        // The rows cover the values where two ways of reading could part: nulls in several
        // columns, a note longer than 300 bytes, a negative and a very small quantity, and a null
        // floor. Row 6 shares its quota code but not its bill code with the others, so it must not
        // turn up in their group.
        layout.bills = {
            {1, "010401003001", "", "实心砖墙"_cp, "说明"_cp, "", 10, "2", "B1"},
            {2, "010401003001", "A3-10", "砖墙"_cp, "", "", 4.25, "2", ""},
            {3, "010401003001", "A3-10", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "1", std::nullopt},
            {4, "010401003001", "A3-10", "砖墙"_cp, "长备注"_cp + std::string(300, 'x'), "换", -0.5, "1", "C"},
            {5, "010401003001", "A3-10", "砖墙"_cp, "", "", 1e-7, std::nullopt, ""},
            {6, "010502001001", "A3-10", "x", "", "", 2, "1", ""},
        };
        layout.quotas = {
            {1, "A3-10", "砖墙"_cp, "", "0", 6, "2"},     {2, "A3-10", "砖墙"_cp, "", "0", std::nullopt, "1"},
            {3, "A3-10", "砖墙"_cp, "换", "0", 1.5, "1"}, {4, "A3-10", "砖墙"_cp, "", "0", 3, std::nullopt},
            {5, "a3-10", "砖墙"_cp, "", "0", 3, "1"},
        };
        shaped.shape(layout);
        test::WriteSourceFile(dir / "source.tdb", layout);
        SourceConnection connection;
        connection.SetFile(SystemPath(dir / "source.tdb"));
        SourceQuery selected(connection, "selected"), served(connection, "served");
        // Walks both queries in step and compares each field by name, as a raw value and by
        // position. Equal counts are asserted first, since the loop watches the end of `a` alone
        // and would otherwise read `b` at the wrong row. The assertion leaves just this lambda, so
        // the remaining cases still run.
        const auto same = [](SourceQuery& a, SourceQuery& b, const std::vector<std::string>& fields) {
            ASSERT_EQ(a.RecordCount(), b.RecordCount());
            for (const std::string& field : fields) EXPECT_EQ(a.Column(field), b.Column(field)) << field;
            for (a.First(), b.First(); !a.Eof(); a.Next(), b.Next()) {
                for (std::size_t c = 0; c < fields.size(); ++c) {
                    EXPECT_EQ(a.FieldByName(fields[c]), b.FieldByName(fields[c])) << fields[c] << " row " << a.RecNo();
                    EXPECT_EQ(a.ValueByName(fields[c]), b.ValueByName(fields[c])) << fields[c] << " row " << a.RecNo();
                    EXPECT_EQ(a.FieldText(c), b.FieldText(c)) << fields[c] << " row " << a.RecNo();
                }
            }
            EXPECT_TRUE(b.Eof());
        };
        const std::vector<std::string> billFields = {"id",         "QDH", "DEH", "MC",     "SM",
                                                     "DEHuansuan", "XL",  "LCH", "编号"_cp};
        selected.SetSql(BillGroupDetailSql(connection), kBillTable);
        served.SetStatement(LegacyBillGroupDetailStatement(connection), kBillTable);
        // The value lists ask for a group with several rows, an empty quota code, a null that
        // equals nothing, a group of one row and a bill code that does not exist. Both queries are
        // reopened for each list without setting their statements again.
        for (const std::vector<SourceValue>& values :
             std::vector<std::vector<SourceValue>>{{std::string("010401003001"), std::string("A3-10")},
                                                   {std::string("010401003001"), std::string("")},
                                                   {std::string("010401003001"), SourceValue{}},
                                                   {std::string("010502001001"), std::string("A3-10")},
                                                   {std::string("nothing"), std::string("A3-10")}}) {
            selected.Open(values);
            served.Open(values);
            std::vector<std::string> fields;
            for (const std::string& field : billFields) {
                // One layout leaves out a column that `billFields` names, and reading it by name
                // would throw, so the fields compared are those the loaded table has.
                if (connection.Table(kBillTable)->Column(field)) fields.push_back(field);
            }
            same(selected, served, fields);
        }
        // The last list looks for a bill code that is not there, so a count other than 0 would
        // mean rows kept from an earlier opening.
        EXPECT_EQ(served.RecordCount(), 0);

        for (const bool missing : {false, true}) {
            SCOPED_TRACE(missing ? "quota missing" : "quota found");
            selected.SetSql(
                missing ? "select LCH,XL from DEGCLJK where DEH=? and MC=? order by LCH,id,rowid"
                        : "select LCH,XL from DEGCLJK where DEH=? and MC=? and DEHuansuan=? order by LCH,id,rowid",
                kQuotaTable);
            served.SetStatement(missing ? LegacyMissingQuotaGroupDetailStatement(connection)
                                        : LegacyQuotaGroupDetailStatement(connection),
                                kQuotaTable);
            const std::vector<SourceValue> values = {std::string("A3-10"), "砖墙"_cp, std::string("")};
            selected.Open(values);
            served.Open(values);
            // Rows 1 to 4 share code and name, which gives 4 without the DEHuansuan condition.
            // With it, row 3 drops out because its text is not empty, which gives 3. Row 5 differs
            // in letter case and counts in neither.
            EXPECT_EQ(served.RecordCount(), missing ? 4 : 3);
            same(selected, served, {"LCH", "XL"});
        }
        // Columns named in another letter case, and in another order.
        selected.SetSql("select xl,lch from DEGCLJK where DEH=? order by LCH,id,rowid", kQuotaTable);
        // The statement yields rowids alone, and the list beside it names the columns to serve.
        // Its order sets the positions, so "xl" has to be field 0 here just as in the selecting
        // statement.
        served.SetRowsSql("select rowid from DEGCLJK where DEH=? order by LCH,id,rowid", kQuotaTable, {"xl", "lch"});
        selected.Open({std::string("A3-10")});
        served.Open({std::string("A3-10")});
        same(selected, served, {"XL", "LCH"});
    }
}

TEST_F(SourceQueries, RowsServedRefuseAColumnTheTableLacksAndAStatementSelectingMore) {
    SourceFileLayout layout;
    layout.quotas = {{1, "A3-10", "砖墙"_cp, "", "0", 6, "2"}};
    Load(layout);
    // Setting the statement is outside the `try`: the unknown column is expected to be reported
    // when the query opens, not before.
    query_.SetRowsSql("select rowid from DEGCLJK where DEH=?", kQuotaTable, {"LCH", "NoSuchColumn"});
    try {
        query_.Open({std::string("A3-10")});
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NotFound);
        EXPECT_NE(std::string(error.what()).find("NoSuchColumn"), std::string::npos) << error.what();
    }
    query_.SetRowsSql("select rowid,LCH from DEGCLJK", kQuotaTable);
    // A second selected column has no place in this mode, where the fields come from the list and
    // not from the statement, so opening refuses it.
    EXPECT_THROW(query_.Open(), Error);
    // The same query serves the rows again once its statement is right.
    query_.SetRowsSql("select rowid from DEGCLJK where DEH=?", kQuotaTable, {"LCH"});
    query_.Open({std::string("A3-10")});
    EXPECT_EQ(query_.FieldByName("LCH"), "2");
}

TEST_F(SourceQueries, ATableLoadedOnASecondThreadIsTheTableLoadedWhenAskedFor) {
    std::set<std::pair<std::string, std::string>> pairs;
    Load(LargeBillTable(pairs));
    // This connection never preloads, so its groups are the reference for those loaded on the
    // second thread.
    SourceConnection direct;
    direct.SetFile(SystemPath(dir_ / "source.tdb"));
    const std::vector<std::string> expected = BillGroups(direct);
    ASSERT_EQ(expected.size(), pairs.size());

    // The window's pump is turned only on the window's thread, while the caller waits.
    const std::thread::id window = std::this_thread::get_id();
    int turns = 0, elsewhere = 0;
    // The callback notes which thread it runs on. The number of turns depends on how long the
    // loading takes and may be zero, so the test checks that none came from another thread and
    // prints the count for information.
    connection_.SetPump([&] {
        ++turns;
        if (std::this_thread::get_id() != window) ++elsewhere;
    });
    // Asked for before the file is read, the loading starts when the preparation reads it.
    connection_.Preload(kBillTable);
    // Until the file has been read there is nothing to load from, so the request is merely
    // remembered; TableNames reads the file and thereby starts it.
    EXPECT_FALSE(connection_.Preloading());
    connection_.TableNames();
    EXPECT_TRUE(connection_.Preloading());
    // Asking again while the table is loading must not disturb the loading under way or change its
    // rows.
    connection_.Preload(kBillTable);
    EXPECT_EQ(BillGroups(connection_), expected);
    // Reading the groups needs the whole table, so the loading has been taken over by the time
    // they are returned.
    EXPECT_FALSE(connection_.Preloading());
    EXPECT_EQ(elsewhere, 0) << turns << " turns";

    // A loading given up (a stop while waiting for it, the connection closed) ends with the
    // connection; the file loads again afterwards.
    struct Stop {};
    // One round gives up through an exception thrown by the pump, the other leaves a loading
    // running and closes the connection on top of it. The close at the start of the next round, or
    // the one after the loop, has to cope with whatever is left.
    for (const bool stop : {true, false}) {
        connection_.Preload(kBillTable);  // forgotten with the file
        connection_.Close();
        // Takes out the throwing pump of the round before, so that reading the file again cannot
        // run into Stop.
        connection_.SetPump({});
        connection_.TableNames();
        EXPECT_FALSE(connection_.Preloading());
        if (stop) connection_.SetPump([] { throw Stop{}; });
        connection_.Preload(kBillTable);
        if (stop) {
            try {
                connection_.Table(kBillTable);  // whether the wait turns the pump depends on the machine
            } catch (const Stop&) {
            }
        }
    }
    connection_.Close();
    connection_.SetPump({});
    // The full result after both interrupted loadings shows that nothing half loaded was kept.
    EXPECT_EQ(BillGroups(connection_), expected);
}

TEST_F(SourceQueries, ALoadingOnASecondThreadThatFailsSaysSoWhenItsTableIsAskedFor) {
    std::set<std::pair<std::string, std::string>> pairs;
    Load(LargeBillTable(pairs));
    // One page of QDGCLJK's rows is wiped out.
    std::uint32_t page = 0;
    // Row 10000 lies in the middle of the 20000, so the loading is well under way when it meets
    // the damage. The database object is a temporary and is gone at the end of the statement,
    // before the file is rewritten below.
    long row = 0;
    JetDatabase::Open(dir_ / "source.tdb").Scan(kBillTable, [&](const JetRowLocation& at, std::span<const JetValue>) {
        if (++row == 10000) page = at.page;
    });
    // Zero means that the scan never got to that row. Going on would wipe the file's first page
    // and test another failure.
    ASSERT_NE(page, 0u);
    std::string bytes = test::ReadFileBytes(dir_ / "source.tdb");
    // Pages are 4096 bytes, so page 7, for example, covers bytes 28672 to 32767. The length of the
    // file stays the same and just that one page turns to zeros.
    std::fill_n(bytes.begin() + static_cast<long>(page) * 4096, 4096, '\0');
    test::WriteFileBytes(dir_ / "source.tdb", bytes);

    // Joins the kind and the message into one text, so that a single comparison covers both and a
    // failure on the second thread cannot pass with a different kind or wording.
    const auto failure = [](SourceConnection& connection) {
        try {
            connection.Table(kBillTable);
        } catch (const Error& error) {
            return std::to_string(static_cast<int>(error.kind())) + " " + error.what();
        }
        return std::string("no error");
    };
    SourceConnection direct;
    direct.SetFile(SystemPath(dir_ / "source.tdb"));
    const std::string expected = failure(direct);
    ASSERT_NE(expected, "no error");

    // Reading the table names first means that the file is already open, so Preload can start at
    // once.
    connection_.TableNames();
    connection_.Preload(kBillTable);
    EXPECT_EQ(failure(connection_), expected);
    // Another table asked for first is loaded; the failed one says so when it is asked for.
    connection_.Preload(kBillTable);
    ASSERT_NE(connection_.Table(kQuotaTable), nullptr);
    EXPECT_EQ(failure(connection_), expected);
}

// The texts a column holds, each once, in the order of their first rows; after an edit, only what
// the rows hold then.
TEST_F(SourceQueries, DistinctTextsAreTheColumnsTextsOnceInTheOrderOfTheirFirstRows) {
    SourceFileLayout layout;
    layout.bills = {
        {1, "010101001001", "A1-2", "x", "", "", 1, "1"}, {2, "010101001001", std::nullopt, "x", "", "", 1, "1"},
        {3, "010101001001", "A1-1", "x", "", "", 1, "1"}, {4, "010101001001", "A1-2", "x", "", "", 1, "1"},
        {5, "010101001001", "B2-1", "x", "", "", 1, "1"},
    };
    Load(layout);
    // The null code of row 2 adds no text, and the repeated A1-2 of row 4 keeps the place it got
    // from row 1. The column is asked for in lower case although the file spells it in capitals.
    EXPECT_EQ(connection_.DistinctTexts(kBillTable, "deh"), (std::vector<std::string>{"A1-2", "A1-1", "B2-1"}));
    // Row 3 held the sole A1-1, so that text has to disappear. B2-1 now stands in rows 3 and 5 and
    // is still listed once.
    connection_.SetValue(kBillTable, "DEH", 3, std::string("A1-1"), std::string("B2-1"));
    EXPECT_EQ(connection_.DistinctTexts(kBillTable, "DEH"), (std::vector<std::string>{"A1-2", "B2-1"}));
    EXPECT_THROW(connection_.DistinctTexts(kBillTable, "NoSuchColumn"), Error);
}

// Values set one after the other land in the column and table each names, in letter case as the
// file spells it or not; a column the table lacks is refused, and a new file's tables serve after.
TEST_F(SourceQueries, ValuesSetLandInTheColumnsTheyName) {
    SourceFileLayout layout;
    layout.bills = {{1, "010101001001", "A1-2", "x", "", "", 1, "1"}, {2, "010101001001", "A1-1", "y", "", "", 1, "1"}};
    layout.quotas = {{1, "A1-1", "q", "", "0", 2, "1"}};
    Load(layout);
    // Reads the column back through a fresh query, ordered by rowid so that the values line up
    // with the row numbers given to SetValue.
    const auto column = [this](const char* table, const char* name) {
        SourceQuery query(connection_, "check");
        query.SetSql(std::string("select ") + name + " from " + table + " order by rowid", table);
        query.Open();
        std::vector<std::string> values;
        for (query.First(); !query.Eof(); query.Next()) values.push_back(query.FieldByName(name));
        return values;
    };
    // The calls switch column and table on purpose. A column remembered from the call before,
    // without checking both table and name, would put a value in the wrong place. The last two
    // arguments are the value the row holds now and the one it is to get.
    connection_.SetValue(kBillTable, "DEH", 1, std::string("A1-2"), std::string("B1"));
    connection_.SetValue(kBillTable, "mc", 2, std::string("y"), std::string("Y"));
    connection_.SetValue(kQuotaTable, "Mark", 1, std::string("0"), std::string("9"));
    connection_.SetValue(kBillTable, "DEH", 2, std::string("A1-1"), std::string("B2"));
    connection_.SetValue(kQuotaTable, "DEH", 1, std::string("A1-1"), std::string("Q1"));  // both tables have DEH
    // The refused column comes between two valid calls, and the next one has to land in DEH as if
    // nothing had happened.
    EXPECT_THROW(connection_.SetValue(kBillTable, "NoSuchColumn", 1, SourceValue{}, std::string("z")), Error);
    // Row 1 is set a second time, so the old value passed is B1 from the first call and not the
    // A1-2 in the file.
    connection_.SetValue(kBillTable, "DEH", 1, std::string("B1"), std::string("C1"));
    EXPECT_EQ(column(kBillTable, "DEH"), (std::vector<std::string>{"C1", "B2"}));
    EXPECT_EQ(column(kBillTable, "MC"), (std::vector<std::string>{"x", "Y"}));
    EXPECT_EQ(column(kQuotaTable, "Mark"), (std::vector<std::string>{"9"}));
    EXPECT_EQ(column(kQuotaTable, "DEH"), (std::vector<std::string>{"Q1"}));

    // The values set so far belong to the file that is about to be replaced, so their write-backs
    // are dropped before the new one is written.
    connection_.DropWriteBacks();
    Load(layout);
    connection_.SetValue(kBillTable, "DEH", 1, std::string("A1-2"), std::string("D1"));
    // Row 2 shows A1-1 again, as written in the new file, and not the B2 that was set on the old
    // one.
    EXPECT_EQ(column(kBillTable, "DEH"), (std::vector<std::string>{"D1", "A1-1"}));
}

TEST_F(SourceQueries, BadInputGivesClearErrors) {
    SourceFileLayout noCode;
    noCode.withCodeColumn = false;
    noCode.withQuotaTable = false;
    noCode.bills = {{1, "010101001001", "A1-1", "x", "", "", 1, "1"}};
    Load(noCode);
    query_.SetSql(BillGroupDetailSql(connection_), kBillTable);
    // The group opens normally although the file lacks a column; the error is due when that column
    // is read by name.
    query_.Open({std::string("010101001001"), std::string("A1-1")});
    try {
        query_.FieldByName("编号"_cp);
        FAIL() << "no error";
    } catch (const Error& error) {
        const std::string message = error.what();
        // Messages are in code page 936, so the search text is converted to it, and the message is
        // converted back to UTF-8 for the test's output. Both the column and its table must be
        // named.
        EXPECT_NE(message.find("编号"_cp), std::string::npos) << Utf8FromCp936(message);
        EXPECT_NE(message.find("QDGCLJK"), std::string::npos) << Utf8FromCp936(message);
    }
    query_.SetSql(KeyPassSql(), kQuotaTable);
    EXPECT_THROW(query_.Open(), Error);  // no DEGCLJK in this file

    test::WriteFileBytes(dir_ / "notjet.tdb", std::string(8192, 'x'));
    connection_.SetFile(SystemPath(dir_ / "notjet.tdb"));
    try {
        // Naming a file that is no database is accepted by SetFile, which stands outside the
        // `try`; opening it is what has to fail, with the file's name in the message.
        connection_.Open();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("notjet.tdb"), std::string::npos) << error.what();
    }
}

TEST_F(SourceQueries, FailuresSayWhatKindTheyAre) {
    SourceFileLayout billsOnly;
    billsOnly.withQuotaTable = false;
    // Two rows are needed for the overflow case: the largest 64-bit integer fits once, and adding
    // it a second time does not.
    billsOnly.bills = {{1, "010101001001", "", "x", "", "", 1, "1"}, {2, "010101001001", "A1-1", "y", "", "", 2, "1"}};
    Load(billsOnly);
    const struct {
        const char* what;
        std::string sql;
        const char* table;
        ErrorKind kind;
    } cases[] = {
        {"a table the file lacks", KeyPassSql(), kQuotaTable, ErrorKind::NotFound},
        {"a column the table lacks", "select 没有的列 from QDGCLJK"_cp, kBillTable, ErrorKind::NotFound},
        {"a statement that cannot run", "select QDH from QDGCLJK where", kBillTable, ErrorKind::Invalid},
        {"a sum that overflows", "select p2q_sum(9223372036854775807) from QDGCLJK", kBillTable, ErrorKind::Invalid},
    };
    for (const auto& c : cases) {
        // One query object goes through all the failures in turn, and the grouped statement after
        // the loop must still open on it.
        query_.SetSql(c.sql, c.table);
        try {
            query_.Open();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << Utf8FromCp936(error.what());
            // Whatever the kind, the message has to say which file was being read.
            EXPECT_NE(std::string(error.what()).find("source.tdb"), std::string::npos) << c.what;
        }
    }
    query_.SetSql(BillGroupsSql(), kBillTable);
    query_.Open();
    try {
        query_.Edit();  // a grouped statement cannot be edited
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Invalid);
    }
}

}  // namespace
}  // namespace p2q
