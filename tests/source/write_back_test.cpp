// The two write-backs: changed in the mirror at once, written into the file as one unit, checked
// with our reader and with mdb-export.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/jet_update.h"
#include "platform/text/codepage.h"
#include "source/bill_code_fill.h"
#include "source/source_query.h"
#include "source/statements.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using test::SourceFileLayout;

// Column `column` of every row of `table` in the file, in physical order, by our reader.
std::vector<std::string> ColumnInFile(const fs::path& file, const std::string& table, const std::string& column) {
    const JetDatabase database = JetDatabase::Open(file);
    const int index = database.Table(table).ColumnIndex(column);
    std::vector<std::string> values;
    database.Scan(table, [&](const JetRowLocation&, std::span<const JetValue> row) {
        values.push_back(row[static_cast<std::size_t>(index)].IsNull() ? "<null>" : JetValueText(row[static_cast<std::size_t>(index)]));
    });
    return values;
}

// The names of the files in `folder`, sorted.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

SourceFileLayout FillPassSource() {
    SourceFileLayout layout;
    layout.bills = {
        {1, "", "A1-1", "x", std::nullopt, "", 1, "1"},                   // a quota row before any bill row
        {2, " 010101001001 ", "", "x", std::nullopt, "", 1, "1"},         // trimmed: 12 bytes
        {3, "", "A1-12", "x", std::nullopt, "", 1, "1"},
        {4, "01010100", "", "x", std::nullopt, "", 1, "1"},               // 8 bytes: not a bill code
        {5, "old", " A1-4 ", "x", std::nullopt, "", 1, "1"},
        {6, "010502001001", "A4-18", "x", std::nullopt, "", 1, "1"},      // a bill row with a quota code
        {7, std::nullopt, "   ", "x", std::nullopt, "", 1, "1"},          // blank code: left alone
    };
    return layout;
}

// With the pass's statement, and with the legacy route's, which selects the rows' rowids and takes
// their columns from the loaded rows.
TEST(WriteBacks, TheFillPassGivesEveryQuotaRowTheBillCodeAboveIt) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy statement" : "statement");
        test::TempDir dir;
        const fs::path file = dir / "source.tdb";
        test::WriteSourceFile(file, FillPassSource());
        SourceConnection connection;
        connection.SetFile(SystemPath(file));
        SourceQuery query(connection, "QueryQdGcl");
        const auto run = [legacy](SourceQuery& pass) {
            if (legacy) {
                RunBillCodeFillPass(pass, LegacyFillPassStatement(pass.Connection()), {}, {});
            } else {
                RunBillCodeFillPass(pass);
            }
        };
        run(query);
        // Written into a copy beside the statements that go on over the mirror; the file itself changes
        // only when the changes are committed.
        const std::string original = test::ReadFileBytes(file);
        connection.StageWriteBacks();
        query.SetSql(BillGroupsSql(), kBillTable);
        query.Open();
        EXPECT_EQ(query.RecordCount(), 7);
        ASSERT_NE(connection.Table(kQuotaTable), nullptr);
        ASSERT_TRUE(connection.FinishWriteBacks()) << Utf8FromCp936(connection.SourceNote());
        EXPECT_EQ(test::ReadFileBytes(file), original);
        ASSERT_TRUE(connection.CommitWriteBacks()) << Utf8FromCp936(connection.SourceNote());
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"source.tdb"}));

        const std::vector<std::string> expected = {
            "", " 010101001001 ", "010101001001", "01010100", "010101001001", "010502001001", "<null>"};
        EXPECT_EQ(ColumnInFile(file, "QDGCLJK", "QDH"), expected);
        if (const auto exported = test::MdbExport(file, "QDGCLJK")) {
            EXPECT_NE(exported->find("5,\"010101001001\",\" A1-4 \""), std::string::npos) << *exported;
            EXPECT_NE(exported->find("1,,\"A1-1\""), std::string::npos) << *exported;
        }

        // A second pass finds nothing to change and leaves the file as it is.
        const std::string before = test::ReadFileBytes(file);
        SourceConnection again;
        again.SetFile(SystemPath(file));
        SourceQuery second(again, "QueryQdGcl");
        run(second);
        EXPECT_TRUE(again.CommitWriteBacks());
        EXPECT_EQ(test::ReadFileBytes(file), before);
    }
}

// Order keys by code, as the key pass gives them.
SourceConnection::ValueFor Keys(std::map<std::string, std::string, std::less<>> keys) {
    return [keys = std::move(keys)](std::string_view code) -> const std::string* {
        const auto found = keys.find(code);
        return found == keys.end() ? nullptr : &found->second;
    };
}

// The file as read for the load, kept for the write-back: the same file as a write-back that reads
// the file again; but a file changed on disk since it was read is read again, so that the change
// made meanwhile stays.
TEST(WriteBacks, TheFileKeptFromTheLoadServesTheWriteBackUnlessTheFileChangedSince) {
    // One source, imported twice.
    test::TempDir dir;
    test::WriteSourceFile(dir / "original.tdb", FillPassSource());
    std::string written[2];
    for (const bool kept : {false, true}) {
        const fs::path file = dir / (kept ? "kept.tdb" : "read.tdb");
        fs::copy_file(dir / "original.tdb", file);
        SourceConnection connection;
        connection.SetFile(SystemPath(file));
        if (kept) connection.KeepFileForWriteBack();
        SourceQuery query(connection, "QueryQdGcl");
        RunBillCodeFillPass(query, LegacyFillPassStatement(connection), {}, {});
        ASSERT_TRUE(connection.CommitWriteBacks()) << Utf8FromCp936(connection.SourceNote());
        written[kept ? 1 : 0] = test::ReadFileBytes(file);
    }
    EXPECT_TRUE(written[1] == written[0]);
    EXPECT_EQ(ColumnInFile(dir / "kept.tdb", "QDGCLJK", "QDH")[2], "010101001001");

    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "a new file in its place" : "changed in place");
        test::TempDir other;
        const fs::path file = other / "source.tdb";
        SourceFileLayout layout = FillPassSource();
        layout.quotas = {{1, "A1-1", "x", "", "0", 1, "1"}};
        test::WriteSourceFile(file, layout);
        SourceConnection connection;
        connection.SetFile(SystemPath(file));
        connection.KeepFileForWriteBack();
        SourceQuery query(connection, "QueryQdGcl");
        RunBillCodeFillPass(query, LegacyFillPassStatement(connection), {}, {});
        // Another program changes the file after the load: Mark of the quota row.
        JetRowLocation location{};
        JetDatabase::Open(file).Scan("DEGCLJK",
                                     [&](const JetRowLocation& at, std::span<const JetValue>) { location = at; });
        if (replaced) {
            JetUpdateBatch change(file);
            change.Set("DEGCLJK", location, "Mark", "9");
            change.Commit();
        } else {
            const fs::path copy = other / "copy.tdb";
            fs::copy_file(file, copy);
            JetUpdateBatch change(copy);
            change.Set("DEGCLJK", location, "Mark", "9");
            change.Commit();
            const std::string bytes = test::ReadFileBytes(copy);
            ASSERT_EQ(bytes.size(), test::ReadFileBytes(file).size());
            std::FILE* out = std::fopen(file.string().c_str(), "r+b");  // the same file, written over
            ASSERT_NE(out, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            // A time of change that differs even where the system keeps it coarsely.
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
        }
        ASSERT_TRUE(connection.CommitWriteBacks()) << Utf8FromCp936(connection.SourceNote());
        EXPECT_EQ(ColumnInFile(file, "DEGCLJK", "Mark"), std::vector<std::string>{"9"});
        EXPECT_EQ(ColumnInFile(file, "QDGCLJK", "QDH")[2], "010101001001");
    }
}

TEST(WriteBacks, OrderKeysReachTheFileAsOneUnit) {
    test::TempDir dir;
    const fs::path file = dir / "source.tdb";
    SourceFileLayout layout;
    layout.quotas = {{1, "A1-1", "x", "", std::nullopt, 1, "1"},
                   {2, "A10-23", "y", "", "old", 1, "1"},
                   {3, "A1-1", "z", "", "010001", 1, "2"},   // already keyed
                   {4, "", "w", "", "keep", 1, "1"}};        // no code, no key
    test::WriteSourceFile(file, layout);
    SourceConnection connection;
    connection.SetFile(SystemPath(file));
    UpdateOrderKeys(connection, Keys({{"A1-1", "010001"}, {"A10-23", "100023"}}));
    ASSERT_TRUE(connection.CommitWriteBacks());
    EXPECT_EQ(ColumnInFile(file, "DEGCLJK", "Mark"), (std::vector<std::string>{"010001", "100023", "010001", "keep"}));
    if (const auto exported = test::MdbExport(file, "DEGCLJK")) {
        EXPECT_NE(exported->find("\"100023\""), std::string::npos) << *exported;
    }

    // A second pass changes nothing, so nothing is written.
    const std::string before = test::ReadFileBytes(file);
    SourceConnection again;
    again.SetFile(SystemPath(file));
    UpdateOrderKeys(again, Keys({{"A1-1", "010001"}, {"A10-23", "100023"}}));
    EXPECT_TRUE(again.CommitWriteBacks());
    EXPECT_EQ(test::ReadFileBytes(file), before);

    // A pass stopped by its caller leaves the mirror and the file as they were.
    UpdateOrderKeys(again, Keys({{"A1-1", "x"}}));  // a change in the mirror only, not committed
    EXPECT_THROW(UpdateOrderKeys(again, [](std::string_view) -> const std::string* { throw Error(ErrorKind::Invalid, "stop"); }),
                 Error);
    SourceQuery query(again, "QueryDeGcl");
    query.SetSql("select Mark from DEGCLJK order by id", kQuotaTable);
    query.Open();
    std::vector<std::string> marks;
    for (query.First(); !query.Eof(); query.Next()) marks.push_back(query.FieldByName("Mark"));
    EXPECT_EQ(marks, (std::vector<std::string>{"x", "100023", "x", "keep"}));
    EXPECT_EQ(test::ReadFileBytes(file), before);
}

TEST(WriteBacks, AFileThatCannotTakeTheChangeIsLeftUnchangedAndTheImportGoesOnFromTheMirror) {
    test::TempDir dir;
    const fs::path file = dir / "source.tdb";
    SourceFileLayout layout;
    layout.markLength = 4;  // an order key of six characters does not fit
    layout.quotas = {{1, "A1-1", "x", "", std::nullopt, 1, "1"}};
    test::WriteSourceFile(file, layout);
    const std::string before = test::ReadFileBytes(file);

    SourceConnection connection;
    connection.SetFile(SystemPath(file));
    UpdateOrderKeys(connection, Keys({{"A1-1", "010001"}}));
    connection.StageWriteBacks();
    EXPECT_FALSE(connection.FinishWriteBacks());
    EXPECT_FALSE(connection.CommitWriteBacks());
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"source.tdb"}));
    EXPECT_NE(Utf8FromCp936(connection.SourceNote()).find("Mark"), std::string::npos) << Utf8FromCp936(connection.SourceNote());
    EXPECT_EQ(test::ReadFileBytes(file), before);

    SourceQuery query(connection, "QueryDeGcl");
    query.SetSql(QuotaGroupsSql(), kQuotaTable);
    query.Open();
    EXPECT_EQ(query.FieldByName("Mark"), "010001");  // the mirror keeps the key

    // A file whose folder has gone since it was read: the same.
    fs::path moved = dir / "moved";
    fs::create_directories(moved);
    test::WriteSourceFile(moved / "source.tdb", layout);
    SourceConnection gone;
    gone.SetFile(SystemPath(moved / "source.tdb"));
    gone.Open();
    fs::remove_all(moved);
    UpdateOrderKeys(gone, Keys({{"A1-1", "0101"}}));
    EXPECT_FALSE(gone.CommitWriteBacks());
    EXPECT_FALSE(gone.SourceNote().empty());
}

// Both write-backs of a run reach the file together when it commits, and not at all when it does
// not: dropped, closed, or the file changed by another program since it was read.
TEST(WriteBacks, TheFileTakesEveryChangeOfARunOrNone) {
    test::TempDir dir;
    const fs::path file = dir / "source.tdb";
    SourceFileLayout layout = FillPassSource();
    layout.quotas = {{1, "A1-1", "x", "", std::nullopt, 1, "1"}};
    test::WriteSourceFile(file, layout);
    const std::string original = test::ReadFileBytes(file);
    const auto bothWriteBacks = [&](SourceConnection& connection) {
        connection.SetFile(SystemPath(file));
        SourceQuery query(connection, "QueryQdGcl");
        RunBillCodeFillPass(query);
        connection.StageWriteBacks();
        UpdateOrderKeys(connection, Keys({{"A1-1", "010001"}}));
        connection.StageWriteBacks();  // a second copy, made from the first
        ASSERT_TRUE(connection.FinishWriteBacks()) << Utf8FromCp936(connection.SourceNote());
        EXPECT_EQ(FilesIn(dir.path()).size(), 2u);  // the file and its one copy
        EXPECT_EQ(test::ReadFileBytes(file), original);
    };
    struct Case {
        const char* what;
        std::function<void(SourceConnection&)> end;
    } notCommitted[] = {
        {"dropped", [](SourceConnection& connection) { connection.DropWriteBacks(); }},
        {"closed", [](SourceConnection& connection) { connection.Close(); }},
        {"gone with its connection", [](SourceConnection&) {}},
        {"changed meanwhile",
         [&](SourceConnection& connection) {
             std::string changed = original;
             changed[changed.size() - 1] ^= 1;  // another program writes into the file
             test::WriteFileBytes(file, changed);
             EXPECT_FALSE(connection.CommitWriteBacks());
             EXPECT_NE(connection.SourceNote().find("changed by another program"), std::string::npos)
                 << Utf8FromCp936(connection.SourceNote());
             test::WriteFileBytes(file, original);
         }},
    };
    for (const auto& c : notCommitted) {
        {
            SourceConnection connection;
            bothWriteBacks(connection);
            c.end(connection);
        }
        EXPECT_EQ(test::ReadFileBytes(file), original) << c.what;
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"source.tdb"})) << c.what;
    }

    SourceConnection connection;
    bothWriteBacks(connection);
    ASSERT_TRUE(connection.CommitWriteBacks()) << Utf8FromCp936(connection.SourceNote());
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"source.tdb"}));
    EXPECT_EQ(ColumnInFile(file, "QDGCLJK", "QDH")[2], "010101001001");
    EXPECT_EQ(ColumnInFile(file, "DEGCLJK", "Mark"), (std::vector<std::string>{"010001"}));
}

}  // namespace
}  // namespace p2q
