// Whole tables: created with the header a database engine's table has, emptied, copied in append
// mode, deleted and renamed with their companion files; names matched without regard to case.

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/paradox/px_format.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/codepage.h"
#include "tests/platform/paradox/px_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

// Creates tables in a temporary folder, runs the whole-table functions on them and checks both the
// records and the files left behind. Most tests start from this field list and fill it through
// Fill, whose values follow from the row number, so a later read can work out what each record
// must hold. Files counts what is in the folder, which exposes leftovers as well as files wrongly
// taken. Names are in the tables' code page for the library calls, and in u8 or plain literals
// where the test itself touches a path.
const std::vector<ParadoxField> kResources = {{"材料编号"_cp, ParadoxType::Alpha, 20},
                                              {"材料名称"_cp, ParadoxType::Alpha, 60},
                                              {"基价"_cp, ParadoxType::Number},
                                              {"材料"_cp, ParadoxType::Memo, 50}};

// Counts every entry in the folder, whatever its name, so an unexpected file changes the result.
std::size_t Files(const test::TempDir& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

void Fill(const test::TempDir& dir, const std::string& table, int count) {
    ParadoxTable t = ParadoxTable::Open(dir.path().string(), table);
    for (int i = 0; i < count; ++i) {
        t.Append();
        t.SetText("材料编号"_cp, "P05" + std::to_string(i));
        t.SetText("材料名称"_cp, "碎石"_cp);
        t.SetText("基价"_cp, "0.1");
        // The memo grows by 40 bytes a row. Row 0 has none, row 1 has 40, which just fits into the
        // record beside the 10-byte pointer (50 - 10), and longer ones go to the .MB. A table of
        // 120 rows ends with 119 * 40 = 4760 bytes.
        t.SetText("材料"_cp, std::string(static_cast<std::size_t>(i) * 40, 'm'));
        t.Post();
    }
}

TEST(ParadoxTables, CreatedTablesCarryTheHeaderOfAChineseLevel7Table) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "资源库"_cp, kResources);
    const std::string header = test::ReadFileBytes(dir / u8"资源库.DB");
    const auto* p = reinterpret_cast<const unsigned char*>(header.data());
    // A new table is its header alone; no data block exists until a record is added.
    EXPECT_EQ(header.size(), 0x800u);
    EXPECT_EQ(px::Get16(p), 20 + 60 + 8 + 50);  // record size
    EXPECT_EQ(p[px::kFileTypeOffset], px::kFileTypeUnkeyed);
    EXPECT_EQ(p[px::kVersionOffset], 0x0C);
    EXPECT_EQ(px::Get16(p + px::kCodePageOffset), 936);
    EXPECT_EQ(px::Get32(p + px::kEncryptionOffset), px::kNotEncrypted);
    EXPECT_EQ(px::Get16(p + 0x58), 0x010C);
    // One more than the four fields.
    EXPECT_EQ(px::Get16(p + px::kHighFieldIdOffset), 5);
    // The length of 6 takes in the closing zero, so a longer name that merely starts with "china"
    // does not match.
    EXPECT_NE(header.find(std::string("china\0", 6)), std::string::npos);
    EXPECT_NE(header.find("资源库.DB"_cp), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(dir / u8"资源库.MB").size(), 4096u);

    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "资源库"_cp);
    EXPECT_EQ(table.RecordCount(), 0u);
    EXPECT_TRUE(table.Eof());
    // An empty table has no current record: RecNo is 0 and Eof is true from the start.
    EXPECT_EQ(table.RecNo(), 0u);
    EXPECT_EQ(table.Options().sort_order_name, "china");
    EXPECT_EQ(table.Fields().size(), kResources.size());
    // The field list gives no size for a Number; creating the table fills in 8.
    EXPECT_EQ(table.Fields()[2].size, 8);
    EXPECT_FALSE(table.Keyed());

    EXPECT_THROW(CreateParadoxTable(dir.path().string(), "X", {}), Error);
    EXPECT_THROW(CreateParadoxTable(dir.path().string(), "X", {{"A", ParadoxType::Alpha, 0}}), Error);
    // The pointer alone takes 10 bytes of a memo field, so a size of 10 leaves no room for text
    // and is refused, as are an empty field list and an Alpha of size 0.
    EXPECT_THROW(CreateParadoxTable(dir.path().string(), "X", {{"M", ParadoxType::Memo, 10}}), Error);
}

// The rebuild of a library table with one field more, as the legacy route does it.
TEST(ParadoxTables, RebuildWithAnExtraFieldByEmptyCreateCopyDeleteRename) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    CreateParadoxTable(folder, "资源库"_cp, kResources);
    Fill(dir, "资源库"_cp, 120);
    // Copies the files directly, so the second table starts with all 120 records and there is
    // something to empty.
    for (const char* ext : {".DB", ".MB"}) fs::copy_file(dir / ("资源库" + std::string(ext)), dir / ("资源库_1" + std::string(ext)));

    EmptyParadoxTable(folder, "资源库_1"_cp);
    EXPECT_EQ(ParadoxTable::Open(folder, "资源库_1"_cp).RecordCount(), 0u);
    // Emptying also cuts the memo file back to its first 4096 bytes, the size it has in a new
    // table.
    EXPECT_EQ(fs::file_size(dir / u8"资源库_1.MB"), 4096u);
    std::vector<ParadoxField> fields = ParadoxTable::Open(folder, "资源库_1"_cp).Fields();
    fields.push_back({"PbVa", ParadoxType::Alpha, 16});
    // Creating over an existing name replaces that table, unlike renaming, which refuses a name in
    // use. The options come from the original library, so the rebuilt table keeps its settings.
    CreateParadoxTable(folder, "资源库_1"_cp, fields, ParadoxTable::Open(folder, "资源库"_cp).Options());
    EXPECT_EQ(CopyParadoxRecords(folder, "资源库"_cp, folder, "资源库_1"_cp), 120u);
    // The original has to go before the rename, as its name would otherwise still be taken.
    DeleteParadoxTable(folder, "资源库"_cp);
    EXPECT_FALSE(fs::exists(dir / u8"资源库.DB"));
    EXPECT_FALSE(fs::exists(dir / u8"资源库.MB"));
    RenameParadoxTable(folder, "资源库_1"_cp, "资源库"_cp);
    // Only the .DB and .MB of the rebuilt table remain.
    EXPECT_EQ(Files(dir), 2u);

    ParadoxTable table = ParadoxTable::Open(folder, "资源库.db"_cp);
    ASSERT_EQ(table.RecordCount(), 120u);
    int i = 0;
    for (table.First(); !table.Eof(); table.Next(), ++i) {
        EXPECT_EQ(table.Text("材料编号"_cp), "P05" + std::to_string(i));
        EXPECT_EQ(table.Text("基价"_cp), "0.1");
        EXPECT_EQ(table.Text("材料"_cp), std::string(static_cast<std::size_t>(i) * 40, 'm'));
        // The source has no such field, so the copy leaves it NULL in every record.
        EXPECT_TRUE(table.IsNull("PbVa"));
    }
    if (test::HavePxlib()) test::ExpectSameDump(test::DumpWithEngine(dir.path(), "资源库"_cp), *test::DumpWithPxlib(dir.path(), "资源库"_cp), "rebuilt");
}

TEST(ParadoxTables, CopyMatchesFieldsByNameAndConvertsOtherTypesThroughText) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    CreateParadoxTable(folder, "From", kResources);
    Fill(dir, "From", 3);
    // Each field tries another path: No and Extra have no counterpart in the source, the price
    // goes from Number to Alpha, and the code field is too short for values such as "P050".
    CreateParadoxTable(folder, "To", {{"No", ParadoxType::AutoInc},
                                      {"基价"_cp, ParadoxType::Alpha, 10},
                                      {"材料编号"_cp, ParadoxType::Alpha, 3},
                                      {"Extra", ParadoxType::Number}});
    EXPECT_EQ(CopyParadoxRecords(folder, "From", folder, "To"), 3u);
    std::vector<std::size_t> reported;  // a long copy lets window messages through after each record
    EXPECT_EQ(CopyParadoxRecords(folder, "From", folder, "To", [&](std::size_t copied) { reported.push_back(copied); }),
              3u);  // append mode: added again
    // The callback counts within its own call and starts again at 1, even though three records are
    // already in the target.
    EXPECT_EQ(reported, (std::vector<std::size_t>{1, 2, 3}));
    ParadoxTable to = ParadoxTable::Open(folder, "To");
    ASSERT_EQ(to.RecordCount(), 6u);
    to.First();
    EXPECT_EQ(to.Text("基价"_cp), "0.1");
    EXPECT_EQ(to.Text("材料编号"_cp), "P05");  // cut at the field's size
    EXPECT_TRUE(to.IsNull("Extra"));
    // Five steps from the first record reach the sixth. Its number is 6, so the automatic
    // numbering carries on across the two copies.
    for (int i = 1; i < 6; ++i) to.Next();
    EXPECT_EQ(to.Text("No"), "6");
}

TEST(ParadoxTables, DeleteAndRenameTakeEveryCompanionFileAndNoOther) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    CreateParadoxTable(folder, "001清单"_cp, kResources);
    test::WriteFileBytes(dir / u8"001清单.px", "index");  // companions in any letter case
    test::WriteFileBytes(dir / u8"001清单.VAL", "checks");
    test::WriteFileBytes(dir / u8"001清单.x0A", "secondary index");
    test::WriteFileBytes(dir / u8"001清单.YG1", "composite index");
    test::WriteFileBytes(dir / u8"001清单.xlsx", "a user's file of the same stem");
    // An X with two characters after it, such as x0A, is taken along as an index; X1 has only one
    // and stays behind.
    test::WriteFileBytes(dir / u8"001清单.X1", "not an index name");
    test::WriteFileBytes(dir / u8"001清单_1.DB", "another table");
    test::WriteFileBytes(dir / u8"001清单.DB.bak", "not a companion");

    // The checks below find every file under its expected name, so they also show that the refused
    // rename had moved nothing.
    EXPECT_THROW(RenameParadoxTable(folder, "001清单"_cp, "001清单_1"_cp), Error);  // the name is taken
    RenameParadoxTable(folder, "001清单"_cp, "001措施"_cp);
    for (const char* name : {"001措施.DB", "001措施.MB", "001措施.px", "001措施.VAL", "001措施.x0A", "001措施.YG1",
                             "001清单.xlsx", "001清单.X1", "001清单_1.DB", "001清单.DB.bak"}) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    // The eight files written above and the table's own two. Six of them were renamed and four
    // stayed, which are the four left after the delete.
    EXPECT_EQ(Files(dir), 10u);
    EXPECT_EQ(ParadoxTable::Open(folder, "001措施"_cp).Fields().size(), kResources.size());

    DeleteParadoxTable(folder, "001措施"_cp);
    EXPECT_EQ(Files(dir), 4u);
    try {
        // Deleting a missing table is an error and not a silent success. The kind and the name in
        // the message are checked too, hence the try block instead of EXPECT_THROW.
        DeleteParadoxTable(folder, "001措施"_cp);
        ADD_FAILURE() << "deleted a missing table";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NotFound);
        EXPECT_NE(std::string(error.what()).find("001措施"_cp), std::string::npos);
    }
    EXPECT_THROW(ParadoxTable::Open(folder, "001措施"_cp), Error);
}

TEST(ParadoxTables, FieldsAreReadFromTheHeaderAlone) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    CreateParadoxTable(folder, "资源库"_cp, kResources);
    Fill(dir, "资源库"_cp, 300);
    // The fields as a full Open sees them are the measure for the header-only read, which must
    // agree in name, type and size.
    const std::vector<ParadoxField> opened = ParadoxTable::Open(folder, "资源库"_cp).Fields();
    const std::vector<ParadoxField> read = ParadoxTableFields(folder, "资源库.db"_cp);
    ASSERT_EQ(read.size(), kResources.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, opened[i].name);
        EXPECT_EQ(read[i].type, opened[i].type);
        EXPECT_EQ(read[i].size, opened[i].size);
    }
    EXPECT_EQ(FindParadoxField(read, "基价"_cp), 2);

    // Nothing behind the header is read: a table whose records are cut off still tells its fields,
    // though it cannot be opened; a header cut short is no table's.
    fs::resize_file(dir / u8"资源库.DB", 0x800 + 100);
    // The cut at 0x800 + 100 leaves the header whole and breaks the first block, so the fields can
    // still be read while Open fails.
    EXPECT_EQ(ParadoxTableFields(folder, "资源库"_cp).size(), kResources.size());
    EXPECT_THROW(ParadoxTable::Open(folder, "资源库"_cp), Error);
    // 512 bytes are less than the 2048-byte header. This must be reported as Format, while a file
    // that does not exist gives NotFound.
    fs::resize_file(dir / u8"资源库.DB", 0x200);
    try {
        ParadoxTableFields(folder, "资源库"_cp);
        ADD_FAILURE() << "read the fields of a header cut short";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Format);
    }
    try {
        ParadoxTableFields(folder, "定额库"_cp);
        ADD_FAILURE() << "read the fields of a missing table";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NotFound);
    }
}

TEST(ParadoxTables, FilesAreFoundWhenOnlyTheirLetterCaseDiffers) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    CreateParadoxTable(folder, "Quota", kResources);
    Fill(dir, "Quota", 2);
    // The two files get different letter case from each other and from the name opened below, so
    // each has to be found separately.
    fs::rename(dir / "Quota.DB", dir / "quota.db");
    fs::rename(dir / "Quota.MB", dir / "QUOTA.mb");
    ParadoxTable table = ParadoxTable::Open(folder, "QUOTA");
    table.Next();
    // The second record's 40 bytes fit into the record, so this read alone does not prove that the
    // memo file was found. The 500-byte memo appended next has to go into the .MB.
    EXPECT_EQ(table.Text("材料"_cp), std::string(40, 'm'));
    table.Append();
    table.SetText("材料"_cp, std::string(500, 'n'));
    table.Post();
    // Still two files: the write went into QUOTA.mb and made no second memo file in another letter
    // case.
    EXPECT_EQ(Files(dir), 2u);
    EXPECT_GT(fs::file_size(dir / "QUOTA.mb"), 4096u);
}

}  // namespace
}  // namespace p2q
