// Damaged tables give a p2q::Error that names the file and what is wrong: never a crash, a hang,
// another exception or silently wrong data. damaged_files/ keeps inputs from fuzzing tables the
// engine made, each reaching a different check (the fuzz input form: u32 length of the .DB, the
// .DB, the .MB); a file the fuzz target ever fails on belongs there too.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/error.h"
#include "platform/paradox/px_format.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "tests/platform/paradox/px_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

// Feeds the table reader broken byte strings and checks how it fails. SampleTable builds a good
// .DB and .MB in memory as a Files value, each test damages a copy, and ReadEverything writes the
// copy to disk and turns a thrown Error into a message to compare. The hand-made cases depend on
// the exact layout that SampleTable produces, so its rows, the size constants and the offsets must
// change together. The random test goes further and also writes into tables that still open,
// through ReadAndWrite.
struct Files {
    std::string db;
    // No value means that no T.MB exists on disk; an empty string would write a T.MB of zero
    // bytes, which is a different kind of damage.
    std::optional<std::string> mb;
};

// Opens the table and reads every field of every record; the error's message when there is one.
std::optional<std::string> ReadEverything(const test::TempDir& dir, const Files& files) {
    test::WriteFileBytes(dir / "T.DB", files.db);
    std::error_code ignored;
    // Callers use the same folder for many inputs, so the T.MB of the previous call has to go.
    // Otherwise the case with a missing memo file would read the earlier one and pass without
    // complaint.
    fs::remove(dir / "T.MB", ignored);
    if (files.mb) test::WriteFileBytes(dir / "T.MB", *files.mb);
    // Only Error is caught. Any other exception leaves this function and fails the test, which is
    // how the tests notice a wrong exception type.
    try {
        ParadoxTable table = ParadoxTable::Open(dir.path().string(), "T");
        for (table.First(); !table.Eof(); table.Next()) {
            // The text is thrown away; the call is made for the checks that run while a value,
            // above all a memo, is fetched.
            for (std::size_t f = 0; f < table.Fields().size(); ++f) table.Text(static_cast<int>(f));
        }
        return std::nullopt;
    } catch (const Error& error) {
        return std::string(error.what());
    }
}

// A table of two blocks (21 records a block) whose memos lie in the record, in a type-3 block and
// in a type-2 block.
Files SampleTable() {
    // The folder lasts only as long as this function, so the result carries the bytes of the files
    // and not their paths.
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "T",
                       {{"A", ParadoxType::Alpha, 20}, {"N", ParadoxType::Number}, {"M", ParadoxType::Memo, 20}},
                       ParadoxTableOptions{.block_kb = 1});
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "T");
    for (int i = 0; i < 30; ++i) {
        table.Append();
        table.SetText("A", "row" + std::to_string(i));
        table.SetText("N", std::to_string(i));
        // The cases count on these rows: record 0 has the 5000-byte memo, record 1 the 300-byte
        // one, and record 2 one of 5 bytes that needs no pointer. MemoPointerAt(0), (1) and (2)
        // address them in that order.
        table.SetText("M", std::string(i == 0 ? 5000 : i == 1 ? 300 : 5, 'm'));
        table.Post();
    }
    // The table is still open here, so this relies on Post having written the records and memos to
    // the files already.
    return {test::ReadFileBytes(dir / "T.DB"), test::ReadFileBytes(dir / "T.MB")};
}

// Does no bounds check: both bytes at the offset must lie inside the string, so a case that also
// shortens the file has to patch it first.
void Put16At(std::string& bytes, std::size_t offset, std::uint16_t value) {
    px::Put16(reinterpret_cast<unsigned char*>(bytes.data()) + offset, value);
}
void Put32At(std::string& bytes, std::size_t offset, std::uint32_t value) {
    px::Put32(reinterpret_cast<unsigned char*>(bytes.data()) + offset, value);
}

// These three constants restate what SampleTable creates. The test asserts the file size they
// imply before it uses them.
constexpr std::size_t kHeader = 0x800;
constexpr std::size_t kBlock = 1024;
// 20 bytes for A, 8 for N and 20 for M. The memo field starts at byte 28 and keeps 10 bytes of
// text before its pointer, so the pointer starts at byte 38 of the record and the memo's length
// follows 4 bytes later.
constexpr std::size_t kRecord = 48;
// The memo field's pointer in record `n` of block 1.
std::size_t MemoPointerAt(std::size_t n) { return kHeader + px::kBlockHeaderSize + n * kRecord + 28 + 10; }

TEST(ParadoxBadInput, DamagedTablesAreReportedWithFileAndWhat) {
    test::TempDir dir;
    const Files good = SampleTable();
    // The undamaged table must read cleanly first, so that an error in a later case can come only
    // from its damage.
    ASSERT_EQ(ReadEverything(dir, good), std::nullopt);
    // 2048 + 2 * 1024 = 4096 bytes. With 21 records to a block, the 30 records fill block 1 and
    // put 9 in block 2; another size would mean that the offsets below hit the wrong bytes.
    ASSERT_EQ(good.db.size(), kHeader + 2 * kBlock);

    struct Case {
        const char* what;
        std::function<void(Files&)> damage;
        // Every part must occur somewhere in the message, in any order, so the wording around them
        // may change freely.
        std::vector<std::string> message_parts;
    };
    // Each case changes as little as it can, so that one particular check answers. The last one
    // sets the length to 50000 both in the memo file and in the record: the two then agree, and
    // what fails to match is the room in the blocks.
    const Case cases[] = {
        {"empty file", [](Files& f) { f.db.clear(); }, {"T.DB", "truncated"}},
        {"cut inside the header", [](Files& f) { f.db.resize(300); }, {"T.DB", "truncated"}},
        {"cut inside the second block", [](Files& f) { f.db.resize(kHeader + kBlock + 100); }, {"T.DB", "block 2", "beyond the end"}},
        {"the chain loops", [](Files& f) { Put16At(f.db, kHeader + kBlock, 1); }, {"T.DB", "loops"}},
        {"the chain leads past the blocks", [](Files& f) { Put16At(f.db, kHeader + kBlock, 60); }, {"T.DB", "block 60"}},
        {"a record count of 0x7fffffff", [](Files& f) { Put32At(f.db, px::kRecordCountOffset, 0x7FFFFFFF); }, {"T.DB", "2147483647"}},
        {"a block with an impossible count", [](Files& f) { Put16At(f.db, kHeader + 4, 0x7FF0); }, {"T.DB", "block 1", "record count"}},
        {"fields larger than the record", [](Files& f) { f.db[px::kFieldInfoOffsetLevel4 + 1] = 100; }, {"T.DB", "fields take"}},
        {"a record size of 0", [](Files& f) { Put16At(f.db, 0, 0); }, {"T.DB", "record size 0"}},
        {"a record larger than a block", [](Files& f) { Put16At(f.db, 0, 2000); }, {"T.DB", "does not fit"}},
        {"a header larger than the file", [](Files& f) { Put16At(f.db, px::kHeaderSizeOffset, 0x4000); }, {"T.DB", "truncated"}},
        {"an unknown version", [](Files& f) { f.db[px::kVersionOffset] = 0x20; }, {"T.DB", "version"}},
        {"an index file", [](Files& f) { f.db[px::kFileTypeOffset] = 1; }, {"T.DB", "index"}},
        {"an encrypted table", [](Files& f) { Put32At(f.db, px::kEncryption2Offset, 0x1234); }, {"T.DB", "password"}},
        {"no fields", [](Files& f) { Put16At(f.db, px::kFieldCountOffset, 0); }, {"T.DB", "no fields"}},
        {"more fields than the header holds", [](Files& f) { Put16At(f.db, px::kFieldCountOffset, 2000); }, {"T.DB", "fields"}},
        {"the memo file is missing", [](Files& f) { f.mb.reset(); }, {"T.DB", "T.MB"}},
        {"the memo file is cut short", [](Files& f) { f.mb->resize(4096 + 100); }, {"T.MB", "beyond the end", "\"M\""}},
        {"a memo file that is none", [](Files& f) { (*f.mb)[0] = 3; }, {"T.MB", "not a memo file"}},
        {"a memo in a freed block", [](Files& f) { (*f.mb)[4096] = 4; }, {"T.MB", "type 4"}},
        {"a memo pointer inside the header block", [](Files& f) { Put32At(f.db, MemoPointerAt(1), 0x00000100); }, {"T.MB", "not a block"}},
        {"a memo pointer beyond the file", [](Files& f) { Put32At(f.db, MemoPointerAt(1), 0x00FFF03F); }, {"T.MB", "beyond the end"}},
        {"a memo of another length", [](Files& f) { Put32At(f.db, MemoPointerAt(1) + 4, 301); }, {"T.MB", "does not match"}},
        {"a long memo without a pointer", [](Files& f) { Put32At(f.db, MemoPointerAt(2), 0); Put32At(f.db, MemoPointerAt(2) + 4, 400); }, {"T.DB", "no memo pointer"}},
        {"a large memo longer than its blocks", [](Files& f) { Put32At(*f.mb, 3 * 4096 + 3, 50000); Put32At(f.db, MemoPointerAt(0) + 4, 50000); }, {"T.MB", "does not match"}},
    };
    for (const Case& c : cases) {
        Files files = good;
        c.damage(files);
        const auto message = ReadEverything(dir, files);
        // Has to be an ASSERT, because the loop below dereferences the message. It also ends the
        // test, so the cases after a failing one do not run.
        ASSERT_TRUE(message.has_value()) << c.what << ": read without complaint";
        for (const std::string& part : c.message_parts) {
            EXPECT_NE(message->find(part), std::string::npos) << c.what << ": \"" << *message << "\" lacks \"" << part << "\"";
        }
    }
}

// Reads and writes a damaged table as the fuzz target does: success or a p2q::Error naming the
// table's files, never anything else; and what was written reads back.
void ReadAndWrite(const test::TempDir& dir, const Files& files, const std::string& label) {
    if (ReadEverything(dir, files)) return;  // refused at once: nothing to write into
    try {
        ParadoxTable table = ParadoxTable::Open(dir.path().string(), "T");
        // Random damage can make the header claim a keyed table. Such a table is only read here,
        // not written.
        if (table.Keyed()) return;
        // The sizes run from a text that fits into the record to one of 5000 bytes, the length
        // that SampleTable uses for a memo in blocks of its own.
        for (std::size_t size : {1, 90, 700, 5000}) {
            table.Append();
            for (std::size_t f = 0; f < table.Fields().size(); ++f) {
                // A field may refuse the text, for instance because it is too long. That is a fair
                // answer, so the other fields are still set and the record is still posted.
                try {
                    table.SetText(static_cast<int>(f), std::string(size, static_cast<char>('0' + f % 10)));
                } catch (const Error&) {
                }
            }
            table.Post();
        }
        table.First();
        table.Next();
        // Inserts an empty record in front of the second one. In the undamaged sample block 1
        // already holds its 21 records, so this also makes the table find room in a full block.
        table.Insert();
        table.Post();
    } catch (const Error& error) {
        // "T." matches T.DB as well as T.MB, since either file may be the damaged one.
        EXPECT_NE(std::string(error.what()).find("T."), std::string::npos) << label << ": " << error.what();
        return;
    }
    // By now the table object is gone. Its files are copied into a new folder and read from there,
    // which shows that the bytes on disk are enough by themselves.
    test::TempDir again;
    const auto message = ReadEverything(again, {test::ReadFileBytes(dir / "T.DB"),
                                                fs::exists(dir / "T.MB") ? std::optional(test::ReadFileBytes(dir / "T.MB")) : std::nullopt});
    EXPECT_EQ(message, std::nullopt) << label;
}

TEST(ParadoxBadInput, RandomDamageNeverCrashes) {
    test::TempDir dir;
    const Files good = SampleTable();
    // The fixed seed gives the same damage on every run, so the round number in a failure's label
    // is enough to repeat it.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        Files files = good;
        // Rounds 0, 3, 6 and so on damage the memo file, 100 of the 300; the other 200 damage the
        // .DB.
        std::string& target = round % 3 == 0 ? *files.mb : files.db;
        const int flips = 1 + static_cast<int>(random() % 8);
        // The value is drawn before the position, as C++17 evaluates the right side of an
        // assignment first, so the sequence does not depend on the compiler. A byte may get its
        // old value back, which is why a round may also succeed.
        for (int k = 0; k < flips; ++k) target[random() % target.size()] = static_cast<char>(random());
        ReadAndWrite(dir, files, "round " + std::to_string(round));
    }
}

TEST(ParadoxBadInput, KeptFuzzInputsGiveAnErrorNamingTheFile) {
    const fs::path folder = fs::path(P2Q_SOURCE_DIR) / "tests/platform/paradox/damaged_files";
    test::TempDir dir;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string input = test::ReadFileBytes(entry.path());
        ASSERT_GE(input.size(), 4u);
        const std::size_t db = px::Get32(reinterpret_cast<const unsigned char*>(input.data()));
        // substr would quietly shorten a length that is too large, and the test would then run on
        // another input than the one kept. The check for 4 bytes above keeps this subtraction from
        // wrapping.
        ASSERT_LE(db, input.size() - 4) << entry.path();
        Files files{input.substr(4, db), std::nullopt};
        // Bytes left after the .DB are the memo file. With none left there is no T.MB at all,
        // rather than an empty one.
        if (input.size() - 4 > db) files.mb = input.substr(4 + db);
        const auto message = ReadEverything(dir, files);
        ASSERT_TRUE(message.has_value()) << entry.path() << " read without complaint";
        EXPECT_TRUE(message->find("T.DB: ") != std::string::npos || message->find("T.MB: ") != std::string::npos) << *message;
        ++count;
    }
    // Keeps the test from passing on an empty or half-filled folder, where the loop would check
    // little or nothing.
    EXPECT_GE(count, 14u);
}

}  // namespace
}  // namespace p2q
