// Updating text and memo columns of real and generated files: every reader sees exactly the new
// values, no other row or column changes, and the file is replaced whole or not at all.

#include <gtest/gtest.h>

#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/error.h"
#include "platform/fs/afterwards.h"
#include "platform/fs/write_faults.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_update.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/jet/jet_writer.h"
#include "platform/text/codepage.h"
#include "tests/platform/jet/jet_test_support.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

using Row = std::vector<std::optional<std::string>>;  // code page 936 texts
using Rows = std::map<std::pair<std::uint32_t, std::uint16_t>, Row>;

// Checks JetUpdateBatch by keeping a model of the table beside the file. ReadRows loads a table
// into a map keyed by page and slot; a test sets values in a batch and the same values in the map,
// commits, and ExpectEveryReaderSees compares the file with the map. The key doubles as the
// address given to Set, so a row must still be found under its old location after its data has
// moved. Further tests cover refused changes, files that cannot be written, the identity of the
// updated file and the descriptors left open. Texts stay in code page 936 and become UTF-8 for
// messages and for the dump functions.
Rows ReadRows(const fs::path& file, const std::string& table) {
    Rows rows;
    const JetDatabase db = JetDatabase::Open(file);
    db.Scan(table, [&](const JetRowLocation& at, std::span<const JetValue> values) {
        Row row;
        for (const JetValue& v : values) row.push_back(v.IsNull() ? std::nullopt : std::optional<std::string>(JetValueText(v)));
        // emplace reports false when the key is already there, which would mean that the scan
        // delivered one location twice, for instance a moved row both at its old and its new
        // place.
        EXPECT_TRUE(rows.emplace(std::make_pair(at.page, at.slot), row).second) << "a row met twice";
    });
    return rows;
}

// Joins whole pieces up to a length counted in characters, not bytes, and never exceeds it. With a
// 9-character piece and a length of 1500 it gives 166 pieces, 1494 characters. pieceChars must
// match the piece and must not be zero, or the loop would not end.
std::string Repeat(const std::string& piece, std::size_t lengthInChars, std::size_t pieceChars) {
    std::string out;
    for (std::size_t i = 0; i + pieceChars <= lengthInChars; i += pieceChars) out += piece;
    return out;
}

// A lead byte in code page 936 starts a two-byte character; cutting after one byte would leave
// half a character that no reader could convert.
std::string FirstCharacter(const std::string& text) {
    if (text.empty()) return text;
    return text.substr(0, IsCp936LeadByte(static_cast<unsigned char>(text[0])) ? 2 : 1);
}

// Our reader's view after the update equals the expected rows; mdb-export and mdb-reader read
// what our reader reads, row for row in the same order.
void ExpectEveryReaderSees(const fs::path& file, const std::string& table, const Rows& expected, const std::string& label) {
    const Rows actual = ReadRows(file, table);
    // The loop below looks up expected rows and so would not notice an extra one; the equal count
    // rules that out.
    EXPECT_EQ(actual.size(), expected.size()) << label;
    for (const auto& [at, row] : expected) {
        auto found = actual.find(at);
        if (found == actual.end()) {
            ADD_FAILURE() << label << ": row at page " << at.first << " slot " << at.second << " is gone";
        } else if (found->second != row) {
            // Names just the differing columns by index and shortens both values, as a memo here
            // can run to thousands of characters.
            std::string columns;
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (found->second[c] != row[c]) {
                    columns += " " + std::to_string(c) + ": \"" + Utf8FromCp936(found->second[c].value_or("<null>")).substr(0, 40) +
                               "\" instead of \"" + Utf8FromCp936(row[c].value_or("<null>")).substr(0, 40) + "\"";
                }
            }
            ADD_FAILURE() << label << ": row at page " << at.first << " slot " << at.second << " differs in" << columns;
        }
    }
    std::vector<JetType> types;
    const std::string tableUtf8 = Utf8FromCp936(table);
    // The other readers are compared with our dump rather than with the map, because the dump
    // carries the column types that decide how values are compared. A reader that is not installed
    // yields nothing and is passed over.
    const test::TableDump ours = test::DumpWithEngine(file, tableUtf8, &types);
    if (auto theirs = test::DumpWithMdbExport(file, tableUtf8)) test::ExpectSameTable(ours, *theirs, types, label + " mdb-export");
    if (auto theirs = test::DumpWithMdbReader(file, tableUtf8)) test::ExpectSameTable(ours, *theirs, types, label + " mdb-reader");
}

// One pass of updates of every kind over every row, on every updatable column of `table`:
// longer up to the column's size (or a multi-page memo), shorter, empty, null, and a value where
// there was none. `round` varies the values so that a second pass grows moved rows again.
void UpdateEverything(const fs::path& file, const std::string& table, int round) {
    Rows expected = ReadRows(file, table);
    std::vector<JetColumn> columns;
    {
        // The columns are copied out so that they outlive the database object, which is gone
        // before the batch opens the same file.
        const JetDatabase db = JetDatabase::Open(file);
        columns = db.Table(table).columns;
    }
    JetUpdateBatch batch(file);
    std::size_t n = 0;
    for (auto& [at, row] : expected) {
        ++n;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const JetColumn& column = columns[c];
            // Set refuses columns of other types and indexed ones, so a single one of them would
            // end the whole pass with an exception.
            if ((column.type != JetType::Text && column.type != JetType::Memo) || column.indexed) continue;
            const bool memo = column.type == JetType::Memo;
            std::optional<std::string> value;
            // Shifts the kind of change with row, column and round. Row 1, column 1 gets remainder
            // 2 (empty) in round 0 and 3 (null) in round 1; down any five successive rows a column
            // meets all five kinds.
            switch ((n + c + static_cast<std::size_t>(round)) % 5) {
            case 0:
                // A memo of 6000 characters is 666 pieces of 16 bytes, 10656 bytes in code page
                // 936, more than two pages of 4096. A text column is filled to its limit in
                // characters: with a size of 20 it gets 20 in round 0 and 19 in round 1.
                value = memo ? Repeat("工程量清单说明\r\n"_cp, (n % 3 == 0 ? 6000 : 1500) + static_cast<std::size_t>(round), 9)
                             : Repeat("长"_cp, column.TextLength() - static_cast<std::size_t>(round), 1);
                break;
            // A null has no first character to keep, so it becomes "s", which also covers the step
            // from null to a value.
            case 1: value = row[c] ? FirstCharacter(*row[c]) : "s"; break;
            case 2: value = ""; break;
            case 3: value = std::nullopt; break;
            default: value = "值"_cp + std::to_string(n * 7 + static_cast<std::size_t>(round)); break;
            }
            batch.Set(table, JetRowLocation{at.first, at.second}, column.name, value);
            // The map must follow the batch exactly, as it is what the file is compared with after
            // the commit.
            row[c] = value;
        }
    }
    batch.Commit();
    ExpectEveryReaderSees(file, table, expected, file.filename().string() + " " + Utf8FromCp936(table) + " round " +
                                                     std::to_string(round));
}

TEST(JetUpdate, UpdatesOfEveryKindOnCopiesOfEveryFixture) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    test::TempDir dir;
    for (const auto& entry : fs::directory_iterator(test::FixturesDir() / "jet")) {
        // The folder also holds the .expected folders with their CSV files, which are passed over
        // here.
        if (entry.path().extension() != ".mdb") continue;
        const fs::path copy = dir / entry.path().filename().string();
        fs::copy_file(entry.path(), copy);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);  // the fixtures are read-only
        std::vector<std::string> tables = JetDatabase::Open(copy).TableNames();
        for (const std::string& table : tables) {
            // Other tables of the file must come through untouched.
            std::map<std::string, Rows> others;
            for (const std::string& other : tables) {
                if (other != table) others[other] = ReadRows(copy, other);
            }
            // The second round starts from the file the first one left, with its moved rows and
            // replaced memos.
            for (int round = 0; round < 2; ++round) UpdateEverything(copy, table, round);
            // Comparing the maps covers locations as well as values, so a row of another table
            // must not even change its page or slot.
            for (const auto& [other, rows] : others) EXPECT_EQ(ReadRows(copy, other), rows) << Utf8FromCp936(other);
        }
    }
}

// A table of short rows on one page; growing them moves rows to other pages and new pages.
fs::path MakeShortRows(const test::TempDir& dir, int rows) {
    // The file name is fixed, so a second call for the same folder would use the same path. Row i
    // holds the code "Qi" in both QDH and SM, which makes a mix-up of rows visible.
    const fs::path file = dir / "short.tdb";
    JetWriter writer;
    writer.AddTable({"QDGCLJK", {{"id", JetType::Long}, {"QDH", JetType::Text, 255}, {"SM", JetType::Memo}, {"XL", JetType::Double}}});
    for (int i = 0; i < rows; ++i) {
        const std::string code = "Q" + std::to_string(i);
        writer.AddRow("QDGCLJK", {jet::JetInteger(i), jet::JetText(code), jet::JetText(code), jet::JetNumber(i * 0.5)});
    }
    writer.Save(file);
    return file;
}

TEST(JetUpdate, RowsThatOutgrowTheirPageMoveAndMoveAgain) {
    test::TempDir dir;
    const fs::path file = MakeShortRows(dir, 60);
    const auto pagesBefore = fs::file_size(file) / 4096;
    Rows expected = ReadRows(file, "QDGCLJK");
    ASSERT_EQ(expected.size(), 60u);
    for (int round = 0; round < 3; ++round) {
        JetUpdateBatch batch(file);
        for (auto& [at, row] : expected) {
            // Round 0 grows every row past what the page holds, round 1 shrinks them, round 2 grows
            // the moved rows again with a memo that stays inline.
            const std::string value = round == 1 ? std::string("x") : Repeat(round == 0 ? "码"_cp : "再"_cp, 255, 1);
            // 255 two-byte characters are 510 bytes, so 60 rows need 30600 bytes, more than seven
            // pages of 4096, where the short rows shared one.
            batch.Set("QDGCLJK", JetRowLocation{at.first, at.second}, "QDH", value);
            // The indexes into the row follow the column order of MakeShortRows: 1 is QDH, 2 is
            // SM.
            row[1] = value;
            if (round == 2) {
                const std::string memo = Repeat("说明"_cp, 400, 2);
                batch.Set("QDGCLJK", JetRowLocation{at.first, at.second}, "SM", memo);
                row[2] = memo;
            }
        }
        batch.Commit();
        ExpectEveryReaderSees(file, "QDGCLJK", expected, "round " + std::to_string(round));
    }
    EXPECT_GT(fs::file_size(file) / 4096, pagesBefore + 5) << "the grown rows needed new pages";
    // A moved row must still count once, not once for its old place and once for its new one.
    EXPECT_EQ(JetDatabase::Open(file).Table("QDGCLJK").rowCount, 60u);
}

TEST(JetUpdate, RefusalsComeBeforeAnythingIsWritten) {
    test::TempDir dir;
    const fs::path file = MakeShortRows(dir, 3);
    const std::string original = test::ReadFileBytes(file);
    const Rows rows = ReadRows(file, "QDGCLJK");
    const auto [page, slot] = rows.begin()->first;
    JetUpdateBatch batch(file);
    // A valid change is waiting in the batch while the bad ones are tried, so the size of 1
    // checked below shows both that refused changes are not added and that the good one is kept.
    batch.Set("QDGCLJK", {page, slot}, "QDH", "ok");
    struct Case {
        const char* table;
        const char* column;
        std::string value;
        ErrorKind kind;
    };
    // XL is a Double and so not updatable, and 256 characters are one more than QDH takes. An
    // unknown column or table is reported as NotFound instead.
    const Case cases[] = {{"QDGCLJK", "XL", "1", ErrorKind::Refused},
                          {"QDGCLJK", "QDH", std::string(256, 'x'), ErrorKind::Refused},
                          {"QDGCLJK", "nothing", "1", ErrorKind::NotFound},
                          {"nothing", "QDH", "1", ErrorKind::NotFound}};
    for (const Case& c : cases) {
        try {
            batch.Set(c.table, {page, slot}, c.column, c.value);
            ADD_FAILURE() << c.column << " accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
    }
    EXPECT_EQ(batch.Size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(file), original);
    // A location that holds no row of the table fails the commit and leaves the file alone.
    batch.Set("QDGCLJK", {page, static_cast<std::uint16_t>(slot + 40)}, "QDH", "x");
    // Set accepted the location without looking for the row, so the mistake surfaces in Commit.
    // The valid change in the same batch must not reach the file either: a batch is written whole
    // or not at all.
    EXPECT_THROW(batch.Commit(), Error);
    EXPECT_EQ(test::ReadFileBytes(file), original);

    if (!test::HaveFixtures()) return;
    const fs::path unicode = dir / "unicode.mdb";
    fs::copy_file(test::FixturesDir() / "jet" / "jackcess_testUnicodeCompV2003.mdb", unicode);
    JetUpdateBatch indexed(unicode);
    try {
        // No row needs to exist at page 0, slot 0: the column is refused in Set, before a location
        // is looked up.
        indexed.Set("Table", {0, 0}, "Unicode", "x");
        ADD_FAILURE() << "indexed column accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Refused);
        EXPECT_NE(std::string(error.what()).find("index"), std::string::npos) << error.what();
    }
}

TEST(JetUpdate, UnwritableFilesGiveAClearErrorAndStayUntouched) {
    test::TempDir dir;
    const fs::path file = MakeShortRows(dir, 3);
    const std::string original = test::ReadFileBytes(file);
    const auto at = ReadRows(file, "QDGCLJK").begin()->first;
    {
        JetUpdateBatch batch(file);
        batch.Set("QDGCLJK", {at.first, at.second}, "QDH", "new");
        // The batch is prepared while the file is still writable, so the error has to come from
        // Commit. On POSIX systems a rename needs write permission on the folder, not on the file,
        // so the replacement alone would not be stopped by this mode.
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        try {
            batch.Commit();
            ADD_FAILURE() << "read-only file written";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Io);
            EXPECT_NE(std::string(error.what()).find("short.tdb"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos) << error.what();
        }
        EXPECT_EQ(test::ReadFileBytes(file), original);
        // The copy made below takes over the permissions of its source; left read-only, it would
        // fail for that reason and not for the missing folder.
        fs::permissions(file, fs::perms::owner_all);
    }
    {
        const fs::path sub = dir / "sub";
        fs::create_directory(sub);
        const fs::path moved = sub / "short.tdb";
        fs::copy_file(file, moved);
        JetUpdateBatch batch(moved);
        batch.Set("QDGCLJK", {at.first, at.second}, "QDH", "new");
        // The folder goes after the batch was created and before it is committed, so Commit finds
        // neither the file nor a place for a new copy. It must report that and not create the
        // folder again.
        fs::remove_all(sub);
        try {
            batch.Commit();
            ADD_FAILURE() << "vanished folder written";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Io) << error.what();
        }
        EXPECT_FALSE(fs::exists(sub));
    }
    // A working copy left beside the file by a failed commit would show up here through its
    // different extension.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().extension(), ".tdb") << "left behind: " << entry.path();
    }
}

#ifndef _WIN32
// The updated file is the same file to the system: its owner, group and mode stay, a symbolic link
// stays a link to it, and a file with hard links is left alone rather than parted from its names.
TEST(JetUpdate, TheUpdatedFileKeepsItsIdentity) {
    test::TempDir dir;
    const fs::path file = MakeShortRows(dir, 3);
    const auto at = ReadRows(file, "QDGCLJK").begin()->first;
    // Opens a new batch for each change and takes the path to go through, so the same row can be
    // updated by the file's own name or by a link.
    const auto update = [&](const fs::path& through, const std::string& value) {
        JetUpdateBatch batch(through);
        batch.Set("QDGCLJK", {at.first, at.second}, "QDH", value);
        batch.Commit();
    };
    const auto code_in = [&](const fs::path& f) { return ReadRows(f, "QDGCLJK").at(at)[1].value_or(""); };
    struct stat before {};

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Giving a file away needs root. For other users the owner comparison below still runs, but
    // with their own ids, which a newly created file would normally have anyway.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 12345, 12346), 0);  // someone else's file
    }
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    update(file, "owned");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(code_in(file), "owned");
    // The mask removes the file type bits and keeps the permissions with the set-id and sticky
    // bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);

    const fs::path link = dir / "link.tdb";
    fs::create_symlink(file, link);
    update(link, "linked");
    EXPECT_TRUE(fs::is_symlink(link));
    // Reading through the real name shows that the change went to the link's target; replacing the
    // link itself would have left the old value there.
    EXPECT_EQ(code_in(file), "linked");

    const fs::path second_name = dir / "second.tdb";
    fs::create_hard_link(file, second_name);
    const std::string original = test::ReadFileBytes(file);
    try {
        // A rename puts a new file under one name, while the second name would go on showing the
        // old content. The commit must therefore refuse, with both names still sharing one file
        // afterwards.
        update(file, "parted");
        ADD_FAILURE() << "a file with hard links was replaced";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Io);
        EXPECT_NE(std::string(error.what()).find("hard links"), std::string::npos) << error.what();
    }
    EXPECT_EQ(test::ReadFileBytes(file), original);
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().extension(), ".tdb") << "left behind: " << entry.path();
    }
}

// The file that an update replaces is held across the rename and let go of afterwards, on a
// thread: whether the replacement succeeds or fails, no descriptor of it stays open (which would
// keep a large file's space taken until the window is closed).
TEST(JetUpdate, TheReplacedFileIsLetGoOf) {
    test::TempDir dir;
    const fs::path file = MakeShortRows(dir, 3);
    const auto at = ReadRows(file, "QDGCLJK").begin()->first;
    // Linux shows an open descriptor as a link under /proc/self/fd and adds "(deleted)" to the
    // target once the file has lost its name. The match is by prefix because of that suffix, and
    // the error code covers entries that disappear while the folder is read.
    const auto heldOpen = [&] {
        std::size_t held = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code code;
            const std::string target = fs::read_symlink(entry.path(), code).string();
            if (!code && target.rfind(file.string(), 0) == 0 && target.find("(deleted)") != std::string::npos) ++held;
        }
        return held;
    };
    const auto letGo = [&] {
        // The closing happens on a thread, so counting before it has finished would give results
        // that depend on timing.
        FinishAfterwards();
        return heldOpen() == 0;
    };
    for (const std::string value : {"first", "second"}) {
        JetUpdateBatch batch(file);
        batch.Set("QDGCLJK", {at.first, at.second}, "QDH", value);
        batch.Commit();
        EXPECT_EQ(ReadRows(file, "QDGCLJK").at(at)[1].value_or(""), value);
        EXPECT_TRUE(letGo()) << "the file replaced by \"" << value << "\" is still held";
    }
    JetUpdateBatch failing(file);
    failing.Set("QDGCLJK", {at.first, at.second}, "QDH", "third");
    ArmWriteFault(3, WriteFaultMode::Fail);  // the new copy is written and flushed, then its rename fails
    EXPECT_THROW(failing.Commit(), Error);
    // Confirms that the fault struck the replacement itself; a failure at an earlier step would
    // throw as well, without testing what is meant here.
    EXPECT_EQ(WriteFaultSite(), "replace");
    DisarmWriteFault();
    EXPECT_EQ(ReadRows(file, "QDGCLJK").at(at)[1].value_or(""), "second");
    // After a failed rename the old file keeps its name, so heldOpen would not see a leaked
    // descriptor of it. Here all descriptors are counted instead, before and after a second
    // failure; the one used for listing the folder is in both counts.
    std::size_t descriptors = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++descriptors;
    JetUpdateBatch again(file);
    again.Set("QDGCLJK", {at.first, at.second}, "QDH", "fourth");
    ArmWriteFault(3, WriteFaultMode::Fail);
    EXPECT_THROW(again.Commit(), Error);
    DisarmWriteFault();
    std::size_t after = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++after;
    EXPECT_EQ(after, descriptors) << "a failed replacement keeps a descriptor open";
}
#endif

}  // namespace
}  // namespace p2q
