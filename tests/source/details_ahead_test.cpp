// Details opened ahead on a thread of their own: the same rows as opened in turn, errors where
// their detail is taken, the window's pump left alone by that thread, and a stop at any point.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "source/details_ahead.h"
#include "source/source_query.h"
#include "source/statements.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

// The rows of an opened query, each as its fields' texts joined by "|".
std::vector<std::string> Rows(SourceQuery& query) {
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back(query.FieldByName("LCH") + "|" + query.FieldByName("DEH") + "|" + query.FieldByName("MC") + "|" +
                       query.FieldByName("XL"));
    }
    return rows;
}

class DetailsOpenedAhead : public ::testing::Test {
protected:
    void SetUp() override {
        // 20,000 rows in 300 groups, more than a table is walked between two turns of the pump.
        test::SourceFileLayout layout;
        for (int id = 1; id <= 20000; ++id) {
            const int group = id % 300;
            layout.quotas.push_back({id, "A" + std::to_string(group / 10) + "-" + std::to_string(group % 10),
                                     "name " + std::to_string(group % 7), group % 3 == 0 ? "T1" : "", "",
                                     static_cast<double>(id % 97) / 4, std::to_string(id % 5 + 1)});
        }
        test::WriteSourceFile(dir_ / "source.tdb", layout);
        for (int group = 0; group < 300; ++group) {
            const std::string code = "A" + std::to_string(group / 10) + "-" + std::to_string(group % 10);
            const std::string name = "name " + std::to_string(group % 7);
            if (group % 2 == 0) {
                asks_.push_back({0, {code, name, std::string(group % 3 == 0 ? "T1" : "")}});
            } else {
                asks_.push_back({1, {code, name}});
            }
        }
    }

    std::string File() const { return SystemPath(dir_ / "source.tdb"); }
    // The rows of every ask, opened in turn.
    std::vector<std::vector<std::string>> RowsInTurn() const {
        SourceConnection connection;
        connection.SetFile(File());
        SourceQuery detail(connection, "detail");
        const std::vector<SourceStatement> statements = Statements(connection);
        std::vector<std::vector<std::string>> rows;
        for (const auto& ask : asks_) {
            detail.SetStatement(statements[ask.statement], "DEGCLJK");
            detail.Open(ask.values);
            rows.push_back(Rows(detail));
        }
        return rows;
    }
    static std::vector<SourceStatement> Statements(SourceConnection& connection) {
        return {QuotaGroupDetailSql(connection), MissingQuotaGroupDetailSql(connection)};
    }

    test::TempDir dir_;
    std::vector<DetailsAhead::Ask> asks_;
};

TEST_F(DetailsOpenedAhead, GiveTheRowsOpenedInTurnAndLeaveThePumpToTheImport) {
    const std::vector<std::vector<std::string>> expected = RowsInTurn();
    ASSERT_FALSE(expected[0].empty());

    // A fresh connection: the thread builds the table's lookups, walking all of its rows.
    SourceConnection connection;
    connection.SetFile(File());
    std::set<std::thread::id> pumpedOn;
    connection.SetPump([&] { pumpedOn.insert(std::this_thread::get_id()); });
    ASSERT_TRUE(connection.Table("DEGCLJK"));
    pumpedOn.clear();
    // The text made on the thread is the rows; the import finds the detail on its first row.
    const auto makeText = [](SourceQuery& detail, std::string& text) {
        for (const std::string& row : Rows(detail)) text += row + "\n";
        detail.First();
    };
    DetailsAhead details(connection, "DEGCLJK", Statements(connection), asks_, [] {}, makeText);
    // The thread gets well ahead: it makes the texts of the later details in the ring, the import
    // those of the first ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (std::size_t ask = 0; ask < asks_.size(); ++ask) {
        SourceQuery& detail = details.Next(asks_[ask]);
        EXPECT_EQ(detail.RecNo(), 1) << "ask " << ask;
        std::string text;
        for (const std::string& row : expected[ask]) text += row + "\n";
        EXPECT_EQ(details.Text(), text) << "ask " << ask;
        EXPECT_EQ(Rows(detail), expected[ask]) << "ask " << ask;
    }
    EXPECT_THROW(details.Next(asks_.back()), Error);  // none left
    for (const auto& thread : pumpedOn) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(DetailsOpenedAhead, AnErrorIsThrownWhenItsDetailIsTakenAndTheDetailsBeforeItAreWhole) {
    SourceConnection connection;
    connection.SetFile(File());
    asks_[100].statement = 2;
    std::vector<SourceStatement> statements = Statements(connection);
    statements.push_back("select LCH, NoSuchColumn from DEGCLJK where DEH=?");
    // Making the text of ask 7 (group A0-7) fails: its detail is taken, its text throws.
    struct TextFailed {};
    DetailsAhead details(connection, "DEGCLJK", statements, asks_, [] {}, [](SourceQuery& detail, std::string&) {
        if (detail.FieldByName("DEH") == "A0-7") throw TextFailed{};
    });
    for (int ask = 0; ask < 100; ++ask) {
        EXPECT_FALSE(Rows(details.Next(asks_[ask])).empty()) << "ask " << ask;
        if (ask == 7) {
            EXPECT_THROW(details.Text(), TextFailed);
        } else {
            EXPECT_NO_THROW(details.Text()) << "ask " << ask;
        }
    }
    try {
        details.Next(asks_[100]);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NotFound);
        EXPECT_NE(std::string(error.what()).find("NoSuchColumn"), std::string::npos) << error.what();
    }
}

TEST_F(DetailsOpenedAhead, StopAtAnyPointAndTheConnectionServesTheImportAgain) {
    SourceConnection connection;
    connection.SetFile(File());
    for (std::size_t taken : {0u, 1u, 150u}) {
        {
            DetailsAhead details(connection, "DEGCLJK", Statements(connection), asks_, [] {});
            for (std::size_t ask = 0; ask < taken; ++ask) details.Next(asks_[ask]);
        }
        SourceQuery query(connection, "after");
        query.SetSql(KeyPassSql(), "DEGCLJK");
        query.Open();
        EXPECT_EQ(query.RecordCount(), 20000) << "after taking " << taken;
    }
    // A pump that stops the import while it waits for a detail ends the wait.
    std::vector<DetailsAhead::Ask> slow(asks_.begin(), asks_.begin() + 2);
    slow[1] = {2, {}};
    struct Stop {};
    std::vector<SourceStatement> statements = Statements(connection);
    // Counting four billion rows of a cross join keeps the thread busy for minutes.
    statements.push_back("select count(*) as LCH from (select 1 from DEGCLJK a, DEGCLJK b, DEGCLJK c limit 4000000000)");
    const auto start = std::chrono::steady_clock::now();
    {
        DetailsAhead details(connection, "DEGCLJK", statements, slow, [] { throw Stop{}; });
        details.Next(slow[0]);
        EXPECT_THROW(details.Next(slow[1]), Stop);
    }
    // Counting to the end would take minutes; the stop ends the statement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Asks given a few at a time, as an import walks its groups, while the thread opens the first
// ones: the same rows; nothing more is asked for after the last; a stop while the thread waits
// for more asks ends it.
TEST_F(DetailsOpenedAhead, AsksGivenAFewAtATimeGiveTheSameRows) {
    const std::vector<std::vector<std::string>> expected = RowsInTurn();
    SourceConnection connection;
    connection.SetFile(File());
    {
        DetailsAhead details(
            connection, "DEGCLJK", Statements(connection), {asks_[0]}, [] {}, {}, true);
        for (std::size_t from = 1; from < asks_.size(); from += 7) {
            const std::size_t to = std::min(from + 7, asks_.size());
            if (from % 70 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the thread waits
            details.Add({asks_.begin() + static_cast<long>(from), asks_.begin() + static_cast<long>(to)},
                        to == asks_.size());
        }
        EXPECT_THROW(details.Add({asks_[0]}, true), Error);
        for (std::size_t ask = 0; ask < asks_.size(); ++ask)
            EXPECT_EQ(Rows(details.Next(asks_[ask])), expected[ask]) << ask;
    }
    const auto start = std::chrono::steady_clock::now();
    {
        DetailsAhead details(
            connection, "DEGCLJK", Statements(connection), {}, [] {}, {}, true);
        details.Add({asks_[0], asks_[1]}, false);
        EXPECT_EQ(Rows(details.Next(asks_[0])), expected[0]);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The import takes the details in the order it asked for them; a detail taken out of that order is
// an error, not another group's rows.
TEST_F(DetailsOpenedAhead, ADetailTakenOutOfOrderIsRefused) {
    SourceConnection connection;
    connection.SetFile(File());
    DetailsAhead details(connection, "DEGCLJK", Statements(connection), asks_, [] {});
    details.Next(asks_[0]);
    EXPECT_THROW(details.Next(asks_[2]), Error);
    DetailsAhead::Ask otherName = asks_[1];
    otherName.values[1] = std::string("another name");
    EXPECT_THROW(details.Next(otherName), Error);
}

#ifndef _WIN32
// Many details held at once fit into a process whose address space is limited.
TEST_F(DetailsOpenedAhead, FitIntoALimitedAddressSpace) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{std::size_t{2} << 30, std::size_t{2} << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        try {
            SourceConnection connection;
            connection.SetFile(File());
            DetailsAhead details(connection, "DEGCLJK", Statements(connection), asks_, [] {});
            for (const auto& ask : asks_) details.Next(ask);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
#endif

}  // namespace
}  // namespace p2q
