// Records written by the engine: appended, inserted at the cursor (with block splits), edited, with
// memos at every storage boundary; each result read back by our reader and by pxlib.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <random>

#include "platform/error.h"
#include "platform/fs/write_faults.h"
#include "platform/paradox/px_format.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/codepage.h"
#include "tests/platform/paradox/px_test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace p2q {
namespace {

namespace fs = std::filesystem;

// A memo field of size 30 has a leader of 20 bytes.
const std::vector<ParadoxField> kFields = {{"编号"_cp, ParadoxType::Alpha, 20}, {"数量"_cp, ParadoxType::Number},
                                           {"S", ParadoxType::Short},          {"I", ParadoxType::Long},
                                           {"C", ParadoxType::Currency},       {"L", ParadoxType::Logical},
                                           {"D", ParadoxType::Date},           {"T", ParadoxType::Time},
                                           {"TS", ParadoxType::Timestamp},     {"材料"_cp, ParadoxType::Memo, 30},
                                           {"B", ParadoxType::Blob, 12},       {"F", ParadoxType::FormattedMemo, 15}};

std::string Memo(std::size_t size, char seed) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + (seed + i * 7) % 26);
    if (size > 4) text.replace(0, 4, "材料"_cp);  // two-byte characters and line breaks as the route writes them
    if (size > 8) text.replace(size / 2, 2, "\r\n");
    return text;
}

void ExpectSameAsPxlib(const fs::path& folder, const std::string& table, const std::string& label) {
    if (!test::HavePxlib()) {
        std::cout << "[ note ] pxlib-dev is not installed: " << label << " is not compared with pxlib\n";
        return;
    }
    test::ExpectSameDump(test::DumpWithEngine(folder, table), *test::DumpWithPxlib(folder, table), label);
}

std::vector<std::string> Column(ParadoxTable& table, const std::string& field) {
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next()) values.push_back(table.Text(field));
    return values;
}

std::size_t MemoFileSize(const test::TempDir& dir, const char* table) { return fs::file_size(dir / (std::string(table) + ".MB")); }

TEST(ParadoxWrite, EveryTypeAndMemosAtEachStorageBoundaryReadBack) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "R", kFields);
    // In the leader (20 bytes), just past it, the largest small value, the smallest large one, a big one.
    const std::size_t sizes[] = {1, 20, 21, 2048, 2049, 100000};
    {
        ParadoxTable table = ParadoxTable::Open(dir.path().string(), "r");
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            table.Append();
            table.SetText("编号"_cp, "0101" + std::to_string(i));
            table.SetText("数量"_cp, std::to_string(i) + ".25");
            table.SetText("S", std::to_string(-static_cast<int>(i)));
            table.SetText("I", std::to_string(i * 1000000));
            table.SetText("C", "12.5");
            table.SetText("L", i % 2 ? "True" : "False");
            table.SetText("D", "2024-01-0" + std::to_string(i + 1));
            table.SetText("T", "10:00:0" + std::to_string(i));
            table.SetText("TS", "2024-01-01 10:00:0" + std::to_string(i));
            table.SetText("材料"_cp, Memo(sizes[i], static_cast<char>(i)));
            table.SetText("B", std::string(sizes[i] % 5000, '\x01'));
            if (i == 3) table.SetText("F", Memo(3000, 'f'));
            table.Post();
        }
        table.Append();  // a record of NULLs
        table.SetText("编号"_cp, "");
        table.Post();
    }
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
    ASSERT_EQ(table.RecordCount(), std::size(sizes) + 1);
    std::size_t i = 0;
    for (table.First(); i < std::size(sizes); table.Next(), ++i) {
        EXPECT_EQ(table.Text("材料"_cp), Memo(sizes[i], static_cast<char>(i))) << sizes[i];
        EXPECT_EQ(table.Text("B"), std::string(sizes[i] % 5000, '\x01'));
        EXPECT_EQ(table.Text("数量"_cp), std::to_string(i) + ".25");
        EXPECT_EQ(table.Text("D"), "2024-01-0" + std::to_string(i + 1));
    }
    for (const ParadoxField& field : kFields) EXPECT_TRUE(table.IsNull(field.name)) << field.name;
    // The header block; the values of 21 to 2,048 bytes (262 paragraphs) in two type-3 blocks; the
    // two of 2,049 bytes and the formatted memo of 3,000 in a block each, the 100,000 bytes in 25.
    EXPECT_EQ(MemoFileSize(dir, "R"), 4096u * (1 + 2 + 3 + 25));
    ExpectSameAsPxlib(dir.path(), "R", "every type");
}

TEST(ParadoxWrite, InsertGoesInFrontOfTheCurrentRecordAndAppendsAtEof) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "R", kFields);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
    const auto add = [&](bool insert, const std::string& code) {
        insert ? table.Insert() : table.Append();
        table.SetText("编号"_cp, code);
        table.Post();
    };
    add(false, "b");
    add(false, "d");
    table.First();
    add(true, "a");  // at the top
    EXPECT_EQ(table.RecNo(), 1u);
    table.Next();
    table.Next();
    add(true, "c");  // in the middle
    EXPECT_EQ(table.RecNo(), 3u);
    table.Next();
    table.Next();
    EXPECT_TRUE(table.Eof());
    add(true, "e");  // at Eof: appended
    EXPECT_EQ(table.RecNo(), 5u);
    EXPECT_EQ(Column(table, "编号"_cp), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    ExpectSameAsPxlib(dir.path(), "R", "inserts");
}

// Inserting into full blocks splits them; the table order is that of a list receiving the same
// inserts, in our reader and in pxlib's.
TEST(ParadoxWrite, InsertsIntoFullBlocksKeepTheOrder) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "R", {{"K", ParadoxType::Alpha, 200}, {"M", ParadoxType::Memo, 11}},
                       ParadoxTableOptions{.block_kb = 1});  // 4 records a block
    std::vector<std::string> model;
    std::mt19937 random(7);
    {
        ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
        for (int n = 0; n < 400; ++n) {
            const std::string key = "k" + std::to_string(n);
            const std::size_t position = model.empty() ? 0 : random() % (model.size() + 1);
            table.First();
            for (std::size_t i = 0; i < position; ++i) table.Next();
            if (position == model.size()) table.Next();  // Eof: the insert appends
            table.Insert();
            table.SetText("K", key);
            table.SetText("M", key + std::string(n % 3 ? 0 : 30, '+'));
            table.Post();
            model.insert(model.begin() + static_cast<long>(position), key);
            ASSERT_EQ(table.RecNo(), position + 1) << n;
            ASSERT_EQ(table.Text("K"), key);
        }
    }
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
    EXPECT_EQ(Column(table, "K"), model);
    ExpectSameAsPxlib(dir.path(), "R", "split blocks");
}

// An append writes the new record and its block's count, not the records in front of it: the
// bytes of the first record, changed on disk behind the engine's back, stay as they were changed.
TEST(ParadoxWrite, AnAppendWritesOnlyTheNewRecordAndTheCount) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "R", {{"K", ParadoxType::Alpha, 20}});
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
    for (const char* key : {"first", "second"}) {
        table.Append();
        table.SetText("K", key);
        table.Post();
    }
    std::string bytes = test::ReadFileBytes(dir / "R.DB");
    const std::size_t first = bytes.find("first");
    ASSERT_NE(first, std::string::npos);
    bytes.replace(first, 5, "FIRST");
    test::WriteFileBytes(dir / "R.DB", bytes);
    table.Append();
    table.SetText("K", "third");
    table.Post();
    EXPECT_EQ(Column(*std::make_unique<ParadoxTable>(ParadoxTable::Open(dir.path().string(), "R")), "K"),
              (std::vector<std::string>{"FIRST", "second", "third"}));
}

// A block that a new record takes is zero but for the record: also a block the file counts but no
// chain holds, and bytes past the file's last block, which may hold anything (here 0xAB).
TEST(ParadoxWrite, ANewBlockHoldsNothingOfWhatItsBytesHeldBefore) {
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "a block no chain holds" : "bytes past the last block");
        test::TempDir dir;
        CreateParadoxTable(dir.path().string(), "R", {{"K", ParadoxType::Alpha, 20}});
        std::string bytes = test::ReadFileBytes(dir / "R.DB");
        const std::size_t blockSize = static_cast<std::size_t>(static_cast<unsigned char>(bytes[5])) * 1024;
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(static_cast<unsigned char>(bytes[2]) |
                                                         (static_cast<unsigned char>(bytes[3]) << 8)));
        bytes.append(blockSize, '\xAB');
        if (counted) bytes[0x0C] = 1;  // the blocks the file holds
        test::WriteFileBytes(dir / "R.DB", bytes);
        {
            ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
            table.Append();
            table.SetText("K", "first");
            table.Post();
        }
        const std::string written = test::ReadFileBytes(dir / "R.DB");
        EXPECT_EQ(written.find('\xAB'), std::string::npos);
        EXPECT_EQ(Column(*std::make_unique<ParadoxTable>(ParadoxTable::Open(dir.path().string(), "R")), "K"),
                  std::vector<std::string>{"first"});
    }
}

// Held writes reach the files only with Save, whole; without Save the files stay as they were.
// Saved, the files are byte for byte those that the same changes written as they come give (the
// header's counts, the change count among them, included).
TEST(ParadoxWrite, HeldWritesReachTheFilesOnlyWhenSaved) {
    test::TempDir dir, unheldDir;
    const std::string folder = dir.path().string();
    for (const std::string& in : {folder, unheldDir.path().string()}) {
        CreateParadoxTable(in, "R", {{"K", ParadoxType::Alpha, 20}, {"M", ParadoxType::Memo, 11}},
                           ParadoxTableOptions{.block_kb = 1});
    }
    const std::string db = test::ReadFileBytes(dir / "R.DB");
    const std::string mb = test::ReadFileBytes(dir / "R.MB");
    std::vector<std::string> model;
    // Inserts that split blocks, memos in the .MB, edits that free them.
    const auto change = [](ParadoxTable& table, std::vector<std::string>* keys) {
        std::size_t count = 0;
        for (int n = 0; n < 60; ++n) {
            const std::string key = "k" + std::to_string(n);
            const std::size_t position = count == 0 ? 0 : static_cast<std::size_t>(n * 7) % (count + 1);
            table.First();
            for (std::size_t i = 0; i < position; ++i) table.Next();
            if (position == count) table.Next();
            table.Insert();
            table.SetText("K", key);
            table.SetText("M", Memo(n % 2 ? 3000 : 40, static_cast<char>(n)));
            table.Post();
            ++count;
            if (keys) keys->insert(keys->begin() + static_cast<long>(position), key);
            if (n % 5 == 0) {
                table.Edit();
                table.SetText("M", Memo(10, 'x'));
                table.Post();
            }
        }
    };
    {
        ParadoxTable unheld = ParadoxTable::Open(unheldDir.path().string(), "R");
        change(unheld, nullptr);
    }
    {
        ParadoxTable table = ParadoxTable::Open(folder, "R");
        table.HoldWrites();
        change(table, &model);
        EXPECT_EQ(test::ReadFileBytes(dir / "R.DB"), db);
        EXPECT_EQ(test::ReadFileBytes(dir / "R.MB"), mb);
        EXPECT_EQ(ParadoxTable::Open(folder, "R").RecordCount(), 0u);  // another reader sees the files
        table.Save();
        ParadoxTable saved = ParadoxTable::Open(folder, "R");
        EXPECT_EQ(Column(saved, "K"), model);
        EXPECT_EQ(Column(saved, "M"), Column(table, "M"));
        EXPECT_TRUE(test::ReadFileBytes(dir / "R.DB") == test::ReadFileBytes(unheldDir / "R.DB"));
        EXPECT_TRUE(test::ReadFileBytes(dir / "R.MB") == test::ReadFileBytes(unheldDir / "R.MB"));
        ExpectSameAsPxlib(dir.path(), "R", "saved");
        // Written again after more changes; then changes that are never saved.
        table.Append();
        table.SetText("K", "late");
        table.Post();
        table.Save();
        model.push_back("late");
        table.Append();
        table.SetText("K", "dropped");
        table.Post();
    }
    ParadoxTable table = ParadoxTable::Open(folder, "R");
    EXPECT_EQ(Column(table, "K"), model);
}

// A held table R of `rows` records with memos of `size` bytes (every third one short), not saved
// yet, and its two files as they are on disk.
struct UnsavedTable {
    ParadoxTable table;
    std::string db, mb;
};
UnsavedTable HeldTableOfMemos(const test::TempDir& dir, int rows, std::size_t size) {
    CreateParadoxTable(dir.path().string(), "R", kFields);
    UnsavedTable unsaved{ParadoxTable::Open(dir.path().string(), "R"), test::ReadFileBytes(dir / "R.DB"),
                         test::ReadFileBytes(dir / "R.MB")};
    unsaved.table.HoldWrites();
    for (int n = 0; n < rows; ++n) {
        unsaved.table.Append();
        unsaved.table.SetText("编号"_cp, std::to_string(n));
        unsaved.table.SetText("材料"_cp, Memo(n % 3 ? size : 100, static_cast<char>(n)));
        unsaved.table.Post();
    }
    return unsaved;
}

// The files are as they were, and no copy stays beside them (folders a test made aside).
void ExpectFilesAsTheyWere(const test::TempDir& dir, const UnsavedTable& unsaved) {
    EXPECT_TRUE(test::ReadFileBytes(dir / "R.DB") == unsaved.db);
    EXPECT_TRUE(test::ReadFileBytes(dir / "R.MB") == unsaved.mb);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const fs::path name = entry.path().filename();
        EXPECT_TRUE(name == "R.DB" || name == "R.MB" || entry.is_directory()) << entry.path();
    }
}

// A large held table is written in pieces with a turn between them (a window stays answering); a
// turn that throws ends the save with nothing half-written left: the files are as they were, and
// no copy stays beside them.
TEST(ParadoxWrite, ALargeHeldTableIsSavedInPiecesAndAStoppedSaveLeavesTheFilesAsTheyWere) {
    test::TempDir dir;
    UnsavedTable unsaved = HeldTableOfMemos(dir, 2500, 4000);
    ParadoxTable& table = unsaved.table;
    struct Stop {};
    int turns = 0;
    EXPECT_THROW(table.Save([&turns] {
        if (++turns == 1) throw Stop{};  // in the middle of the memo file
    }),
                 Stop);
    ExpectFilesAsTheyWere(dir, unsaved);

    turns = 0;
    table.Save([&turns] { ++turns; });
    EXPECT_GE(turns, 2);  // the memo file alone is some 7 MB
    ParadoxTable saved = ParadoxTable::Open(dir.path().string(), "R");
    EXPECT_EQ(saved.RecordCount(), 2500u);
    EXPECT_EQ(Column(saved, "材料"_cp), Column(table, "材料"_cp));
    ExpectSameAsPxlib(dir.path(), "R", "saved in pieces");
}

// The two files of a held table are written at once, the data file on a second thread. A copy of
// either that cannot be written, or a memo file that cannot be renamed into place, puts neither
// in place, names the file that failed and leaves no copy beside them; the save is whole once the
// cause is gone.
TEST(ParadoxWrite, AFailedWriteOfEitherFileLeavesBothAsTheyWere) {
    test::TempDir dir;
    UnsavedTable unsaved = HeldTableOfMemos(dir, 500, 3000);
    ParadoxTable& table = unsaved.table;
    const auto saveFailsAt = [&](const std::string& failing) {
        SCOPED_TRACE(failing);
        try {
            table.Save();
            ADD_FAILURE() << "the save did not fail";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Io);
            EXPECT_NE(std::string(error.what()).find(failing), std::string::npos) << error.what();
        }
        ExpectFilesAsTheyWere(dir, unsaved);
    };
    // A folder where the copy would go: that file's copy cannot be written.
    for (const std::string failing : {"R.DB", "R.MB"}) {
        fs::create_directory(dir / (failing + ".p2q-new"));
        saveFailsAt(failing);
        fs::remove(dir / (failing + ".p2q-new"));
    }
    // Both copies written (writes 1 and 2), the memo file's rename (3) fails.
    ArmWriteFault(3, WriteFaultMode::Fail);
    saveFailsAt("R.MB");
    EXPECT_EQ(WriteFaultSite(), "paradox-rename");
    DisarmWriteFault();

    table.Save();
    ParadoxTable saved = ParadoxTable::Open(dir.path().string(), "R");
    EXPECT_EQ(saved.RecordCount(), 500u);
    EXPECT_EQ(Column(saved, "材料"_cp), Column(table, "材料"_cp));
    ExpectSameAsPxlib(dir.path(), "R", "saved after failures");
}

#ifndef _WIN32
// Where no second thread can be had (here: an address space too small for its stack), the data
// file is written on this thread: the save is whole all the same.
TEST(ParadoxWrite, AHeldTableIsSavedWhereNoSecondThreadCanBeHad) {
    test::TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UnsavedTable unsaved = HeldTableOfMemos(dir, 500, 3000);
        std::ifstream status("/proc/self/status");
        std::string line;
        std::size_t kilobytes = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) kilobytes = std::stoul(line.substr(7));
        }
        const rlim_t size = static_cast<rlim_t>(kilobytes + 2048) * 1024;  // 2 MB more: no thread's stack
        rlimit limit{size, size};
        if (kilobytes == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        try {
            unsaved.table.Save();
        } catch (const std::system_error&) {
            _exit(3);
        } catch (...) {
            _exit(4);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no limit could be set; 3: the save failed for want of a thread; 4: it failed";
    ParadoxTable saved = ParadoxTable::Open(dir.path().string(), "R");
    EXPECT_EQ(saved.RecordCount(), 500u);
    ExpectSameAsPxlib(dir.path(), "R", "saved without a second thread");
}
#endif

TEST(ParadoxWrite, EditedMemosReuseTheirSpace) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "R", kFields);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
    for (int i = 0; i < 3; ++i) {
        table.Append();
        table.SetText("编号"_cp, std::to_string(i));
        table.SetText("材料"_cp, Memo(500, 'x'));
        table.Post();
    }
    table.First();
    table.Next();
    const std::size_t sizes[] = {5000, 300, 9000, 10, 2048, 2049, 0, 700};
    for (int round = 0; round < 20; ++round) {
        for (std::size_t size : sizes) {
            table.Edit();
            table.SetText("材料"_cp, Memo(size, 'e'));
            table.Post();
            ASSERT_EQ(table.Text("材料"_cp), Memo(size, 'e'));
        }
    }
    EXPECT_EQ(table.Text("编号"_cp), "1");
    EXPECT_EQ(MemoFileSize(dir, "R") % 4096, 0u);
    EXPECT_LE(MemoFileSize(dir, "R"), 4096u * 8) << "freed space is not reused";
    ParadoxTable again = ParadoxTable::Open(dir.path().string(), "R");
    EXPECT_EQ(Column(again, "材料"_cp), (std::vector<std::string>{Memo(500, 'x'), Memo(700, 'e'), Memo(500, 'x')}));
    ExpectSameAsPxlib(dir.path(), "R", "edited memos");
}

// Small memo values appended and edited again and again, mostly into the block the table filled
// last: every value reads back as written, in the table that wrote them and after it is opened
// again, and pxlib reads the same.
TEST(ParadoxWrite, SmallMemosWrittenAgainAndAgainReadBack) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "S", {{"N", ParadoxType::Long}, {"M", ParadoxType::Memo, 30}});
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "S");
    std::mt19937 random(3);
    std::vector<std::string> values;
    for (int step = 0; step < 600; ++step) {
        const bool edit = !values.empty() && random() % 3 == 0;
        const std::size_t size = random() % 6 == 0 ? 0 : 21 + random() % 300;  // past the leader, mostly small
        const std::string value = Memo(size, static_cast<char>('a' + step % 26));
        table.First();
        if (edit) {
            const std::size_t position = random() % values.size();
            for (std::size_t i = 0; i < position; ++i) table.Next();
            table.Edit();
            values[position] = value;
        } else {
            table.Append();
            table.SetText("N", std::to_string(values.size()));
            values.push_back(value);
        }
        table.SetText("M", value);
        table.Post();
    }
    EXPECT_EQ(Column(table, "M"), values);
    ParadoxTable again = ParadoxTable::Open(dir.path().string(), "S");
    EXPECT_EQ(Column(again, "M"), values);
    ExpectSameAsPxlib(dir.path(), "S", "small memos written again and again");
}

TEST(ParadoxWrite, UnpostedRecordsAreDroppedAndChangedOnesPostedWhenTheCursorMoves) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "R", kFields);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
    table.Append();
    table.SetText("编号"_cp, "kept");
    table.First();  // posts the assigned record
    table.Append();
    table.First();  // nothing assigned: dropped
    table.Append();
    table.SetText("编号"_cp, "cancelled");
    table.Cancel();
    table.Edit();
    table.SetText("编号"_cp, "edited");
    table.Next();
    EXPECT_EQ(Column(table, "编号"_cp), (std::vector<std::string>{"edited"}));
    table.Append();
    table.Post();  // an empty record posted on purpose is kept
    EXPECT_EQ(table.RecordCount(), 2u);
    {
        ParadoxTable other = ParadoxTable::Open(dir.path().string(), "R");
        other.Append();
        other.SetText("编号"_cp, "never posted");
    }
    EXPECT_EQ(ParadoxTable::Open(dir.path().string(), "R").RecordCount(), 2u);
}

TEST(ParadoxWrite, KeyedTablesAreReadButNeverWritten) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    test::TempDir dir;
    test::CopyFolder(test::FixturesDir() / "paradox" / "customer", dir.path());
    const std::string before = test::ReadFileBytes(dir / "CUSTOMER.DB");
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "CUSTOMER");
    for (const auto& start : std::vector<std::function<void()>>{[&] { table.Append(); }, [&] { table.Insert(); },
                                                                [&] { table.Edit(); }}) {
        try {
            start();
            ADD_FAILURE() << "a keyed table took a write";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Refused);
            EXPECT_NE(std::string(error.what()).find("CUSTOMER.DB"), std::string::npos);
        }
    }
    EXPECT_THROW(EmptyParadoxTable(dir.path().string(), "CUSTOMER"), Error);
    EXPECT_EQ(test::ReadFileBytes(dir / "CUSTOMER.DB"), before);
}

TEST(ParadoxWrite, WritesIntoAReadOnlyFileFailWithoutChangingIt) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "R", kFields);
    fs::permissions(dir / "R.DB", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string before = test::ReadFileBytes(dir / "R.DB");
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "R");
    table.Append();
    table.SetText("编号"_cp, "x");
    try {
        table.Post();
        ADD_FAILURE() << "wrote into a read-only file";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Io);
        EXPECT_NE(std::string(error.what()).find("R.DB"), std::string::npos) << error.what();
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "R.DB"), before);
    EXPECT_EQ(table.RecordCount(), 0u);  // memory matches the file again
}

}  // namespace
}  // namespace p2q
