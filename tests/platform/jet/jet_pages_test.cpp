// Page-level pieces that the file-level tests reach only in rare files: usage maps that outgrow
// their inline bitmap, and encoded databases (pages scrambled with the database key).

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/jet/jet_catalog.h"
#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/jet_format.h"
#include "platform/jet/jet_page_edit.h"
#include "platform/jet/jet_row_parts.h"
#include "platform/jet/jet_table_def.h"
#include "platform/jet/jet_table_scan.h"
#include "platform/jet/jet_text.h"
#include "platform/jet/jet_update.h"
#include "platform/jet/jet_usage_map.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/jet/jet_writer.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

using namespace jet;

TEST(JetPages, InlineUsageMapBecomesAReferenceMapWhenAPageIsOutOfReach) {
    JetFile file = JetFile::Blank(std::string(kPageSize, '\0'), "maps.mdb");
    for (int i = 0; i < 30; ++i) file.AppendPage();
    InitDataPage(file.MutablePage(1), 0, false);
    // Inline map from page 2 with one byte of bits: pages 2, 3 and 5; it reaches pages 2 to 9.
    const std::string inlineMap = {'\0', '\x02', '\0', '\0', '\0', '\x0B'};
    const RowPointer where{1, *AddRow(file.MutablePage(1), inlineMap, 0)};
    EXPECT_EQ(ReadUsageMap(file, where, "t"), (std::vector<std::uint32_t>{2, 3, 5}));
    AddToUsageMap(file, where, 4, "t");
    EXPECT_EQ(ReadUsageMap(file, where, "t"), (std::vector<std::uint32_t>{2, 3, 4, 5}));
    const std::uint32_t pagesBefore = file.PageCount();
    AddToUsageMap(file, where, 25, "t");
    EXPECT_EQ(ReadUsageMap(file, where, "t"), (std::vector<std::uint32_t>{2, 3, 4, 5, 25}));
    EXPECT_EQ(file.PageCount(), pagesBefore + 1) << "one bitmap page added";
    const unsigned char* row = file.Page(1) + (Get16(file.Page(1) + kDataSlotsOffset) & kSlotOffsetMask);
    EXPECT_EQ(row[0], kMapReference);
    // One reference reaches the first 32,736 pages only.
    EXPECT_THROW(AddToUsageMap(file, where, 40000, "t"), Error);
}

TEST(JetPages, RowsShiftAndFreeSpaceFollowsWhenARowChangesSize) {
    std::string page(kPageSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(page.data());
    InitDataPage(p, 7, false);
    const std::size_t emptyGap = PageGap(p);
    ASSERT_TRUE(AddRow(p, "aaaa", 0));
    ASSERT_TRUE(AddRow(p, "bbbbbb", 0));
    ASSERT_TRUE(AddRow(p, "cc", kSlotMovedHereFlag));
    EXPECT_EQ(Get16(p + kDataFreeSpaceOffset), emptyGap - 12 - 6);
    ASSERT_TRUE(ReplaceRow(p, 1, "BBBBBBBBBBBB", 0));  // grows by 6: row 2 moves down
    ASSERT_TRUE(ReplaceRow(p, 0, "A", 0));             // shrinks by 3: rows 1 and 2 move up
    auto row = [&](std::uint16_t slot) {
        const std::size_t start = Get16(p + kDataSlotsOffset + 2u * slot) & kSlotOffsetMask;
        const std::size_t end = slot == 0 ? kPageSize : Get16(p + kDataSlotsOffset + 2u * (slot - 1)) & kSlotOffsetMask;
        return page.substr(start, end - start);
    };
    EXPECT_EQ(row(0), "A");
    EXPECT_EQ(row(1), "BBBBBBBBBBBB");
    EXPECT_EQ(row(2), "cc");
    EXPECT_EQ(Get16(p + kDataSlotsOffset + 4) & ~kSlotOffsetMask & 0xFFFF, kSlotMovedHereFlag) << "flags kept";
    EXPECT_EQ(Get16(p + kDataFreeSpaceOffset), emptyGap - 6 - 15);
    EXPECT_FALSE(ReplaceRow(p, 2, std::string(kPageSize, 'x'), 0));
    EXPECT_EQ(row(2), "cc") << "a failed replace changes nothing";
}

// Replacing one variable column of a stored row in place of taking the row apart and joining it
// again: byte for byte the same row, on every row of real files (Access's own rows, with trailing
// null columns left out, memos, shared pages) and on our own, for every variable column and for
// values shorter, longer and empty.
TEST(JetPages, ReplacingOneVariableColumnGivesTheRowThatJoiningThePartsGives) {
    std::vector<std::filesystem::path> files;
    if (test::HaveFixtures()) {
        for (const auto& entry : std::filesystem::directory_iterator(test::FixturesDir() / "jet")) {
            if (entry.path().extension() == ".mdb") files.push_back(entry.path());
        }
    }
    test::TempDir dir;
    {
        JetWriter writer;
        writer.AddTable({"QDGCLJK", {{"id", JetType::Long}, {"QDH", JetType::Text, 50}, {"DEH", JetType::Text, 50},
                                     {"MC", JetType::Text, 100}, {"SM", JetType::Memo}}});
        for (int i = 0; i < 40; ++i) {
            const std::string code = i % 3 == 0 ? "" : "01010100" + std::to_string(i);
            writer.AddRow("QDGCLJK", {JetInteger(i), i % 4 == 0 ? JetNull() : JetText(code), JetText("A1-" + std::to_string(i)),
                                      JetText("\xB5\xE6\xD7\xAE"), i % 5 == 0 ? JetNull() : JetText(std::string(i * 7, 'm'))});
        }
        writer.Save(dir / "own.tdb");
    }
    files.push_back(dir / "own.tdb");
    const std::vector<std::string> values = {"", "0101010010011", "\xFF\xFE" "0", std::string(300, 'x')};
    std::size_t compared = 0, shortRows = 0;
    for (const auto& path : files) {
        const JetFile file = JetFile::Open(path);
        for (const CatalogEntry& entry : ReadCatalog(file)) {
            if (!entry.IsUserTable()) continue;
            const TableDef def = ReadTableDef(file, entry.tdefPage, entry.name);
            if (def.varColumnCount == 0) continue;
            for (const std::uint32_t number : TableDataPages(file, def)) {
                const DataPage page(file, number);
                for (std::uint16_t slot = 0; slot < page.RowCount(); ++slot) {
                    const Slot at = page.At(slot);
                    if (at.kind != SlotKind::Row) continue;
                    const std::string_view stored = page.RowBytes(at);
                    const RowWhere where{&def.name, number, slot, nullptr};
                    for (const JetColumn& column : def.columns) {
                        if (column.fixed) continue;
                        for (const std::string& value : values) {
                            const std::string label = path.filename().string() + " " + def.name + " page " +
                                                      std::to_string(number) + " row " + std::to_string(slot) + " column " + column.name;
                            RowParts parts = SplitRow(file, stored, true, where);
                            std::string replaced = "left over";
                            const bool done = ReplaceVarColumn(file, stored, column.number, column.varIndex, value, where, replaced);
                            const bool beyond = column.number >= parts.columnCount || column.varIndex >= parts.var.size();
                            ASSERT_EQ(done, !beyond) << label;
                            if (!done) {
                                ++shortRows;
                                continue;
                            }
                            parts.var[column.varIndex] = value;
                            parts.SetNotNull(column.number, true);
                            ASSERT_EQ(replaced, JoinRow(parts)) << label;
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 400u);
    if (test::HaveFixtures()) {
        EXPECT_GT(shortRows, 0u) << "the fixtures hold rows that leave trailing columns out";
    }
}

// A text is stored compressed (0xFF 0xFE, then a byte per character) where the column allows it
// and every character is one byte other than 0; otherwise as UTF-16.
TEST(JetPages, TextsAreStoredCompressedWhereEveryCharacterFitsAByte) {
    const struct {
        std::string text;
        bool compress;
        std::string stored;
        std::size_t characters;
    } cases[] = {
        {"", true, "", 0},
        {"0101", true, "\xFF\xFE" "0101", 4},
        {"0101", false, std::string("0\0" "1\0" "0\0" "1\0", 8), 4},
        {std::string("a\0b", 3), true, std::string("a\0\0\0b\0", 6), 3},
        {"\xB5\xE7", true, "\x35\x75", 1},           // 电: U+7535
        {"A\x80", true, std::string("A\0\xAC\x20", 4), 2},  // the euro sign: U+20AC
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoredFromCp936(c.text, c.compress), c.stored) << c.text;
        EXPECT_EQ(Utf16Length(c.text), c.characters) << c.text;
    }
}

// Stored texts read back through the reader's table as the code page converter reads each
// character: every unit of the basic plane but the surrogates, as UTF-16 and compressed.
TEST(JetPages, EveryCharacterReadsAsTheConverterGivesIt) {
    std::string stored, compressed = "\xFF\xFE", expected, expectedCompressed;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        const char16_t c = static_cast<char16_t>(unit);
        std::string converted = Cp936FromUtf16(std::u16string_view(&c, 1));
        if (converted.size() > 2) converted = "?";
        stored += static_cast<char>(unit & 0xFF);
        stored += static_cast<char>(unit >> 8);
        expected += converted;
        if (unit < 0x100) {
            compressed += static_cast<char>(unit);
            expectedCompressed += converted;
        }
    }
    std::string read;
    AppendCp936FromStored(read, stored);
    EXPECT_EQ(read, expected);
    read.clear();
    AppendCp936FromStored(read, compressed);
    EXPECT_EQ(read, expectedCompressed);
}

// A damaged row fails the same way whether it is taken apart or has a column replaced.
TEST(JetPages, ReplacingAColumnOfADamagedRowFailsAsTakingItApartDoes) {
    const JetFile file = JetFile::Blank(std::string(kPageSize, '\0'), "rows.mdb");
    const std::string table = "t";
    const RowWhere where{&table, 1, 0, nullptr};
    // count 2, fixed "ab", var data "xy", end offset, offsets, var count 1, mask
    const std::string good = std::string("\x02\x00" "ab" "xy" "\x06\x00" "\x04\x00" "\x01\x00" "\x03", 13);
    std::string out;
    ASSERT_TRUE(ReplaceVarColumn(file, good, 1, 0, "z", where, out));
    RowParts parts = SplitRow(file, good, true, where);
    parts.var[0] = "z";
    EXPECT_EQ(out, JoinRow(parts));
    std::vector<std::string> damaged = {good.substr(0, 2), good.substr(0, 3), good};
    damaged[2][6] = '\x09';  // the end of the variable data inside the offset table
    std::string startsOutside = good;
    startsOutside[8] = '\x01';  // the first variable column inside the column count
    damaged.push_back(startsOutside);
    std::string manyColumns = good;
    manyColumns[10] = '\x40';  // the variable column count
    damaged.push_back(manyColumns);
    for (const std::string& row : damaged) {
        std::string split, replaced;
        try {
            SplitRow(file, row, true, where);
        } catch (const Error& error) {
            split = error.what();
        }
        try {
            ReplaceVarColumn(file, row, 1, 0, "z", where, out);
        } catch (const Error& error) {
            replaced = error.what();
        }
        EXPECT_FALSE(split.empty()) << "row of " << row.size() << " bytes";
        EXPECT_EQ(replaced, split) << "row of " << row.size() << " bytes";
    }
}

// Encodes a database the way the "encode database" command does: a key in the header, and every
// page after the first scrambled with the key and its page number.
void Encode(const std::filesystem::path& file, std::uint32_t key) {
    std::string bytes = test::ReadFileBytes(file);
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    static const unsigned char kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    Rc4(kHeaderKey, 4, p + kHeaderEncryptedStart, kHeaderEncryptedSize);
    Put32(p + kHeaderDbKeyOffset, key);
    Rc4(kHeaderKey, 4, p + kHeaderEncryptedStart, kHeaderEncryptedSize);
    for (std::size_t page = 1; page < bytes.size() / kPageSize; ++page) {
        unsigned char pageKey[4];
        Put32(pageKey, key ^ static_cast<std::uint32_t>(page));
        Rc4(pageKey, 4, p + page * kPageSize, kPageSize);
    }
    test::WriteFileBytes(file, bytes);
}

TEST(JetPages, EncodedDatabasesReadAndStayEncodedWhenUpdated) {
    test::TempDir dir;
    const auto file = dir / "encoded.tdb";
    {
        JetWriter writer;
        writer.AddTable({"DEGCLJK", {{"id", JetType::Long}, {"Mark", JetType::Text, 50}}});
        const std::string mark = "M";
        for (int i = 0; i < 50; ++i) writer.AddRow("DEGCLJK", {JetInteger(i), JetText(mark)});
        writer.Save(file);
    }
    Encode(file, 0x12345678);
    const std::string encoded = test::ReadFileBytes(file);
    std::vector<JetRowLocation> rows;
    JetDatabase::Open(file).Scan("DEGCLJK", [&](const JetRowLocation& at, std::span<const JetValue> values) {
        EXPECT_EQ(JetValueText(values[1]), "M");
        rows.push_back(at);
    });
    ASSERT_EQ(rows.size(), 50u);
    JetUpdateBatch batch(file);
    batch.Set("DEGCLJK", rows[3], "Mark", "0004");
    batch.Commit();
    const std::string after = test::ReadFileBytes(file);
    EXPECT_EQ(after.compare(0, kPageSize, encoded, 0, kPageSize), 0) << "header unchanged";
    // Short ASCII texts are stored compressed: one byte per character after 0xFF 0xFE.
    EXPECT_EQ(after.find("\xFF\xFE" "0004", kPageSize), std::string::npos) << "the new value is not in the clear";
    std::vector<std::string> marks;
    JetDatabase::Open(file).Scan("DEGCLJK", [&](const JetRowLocation&, std::span<const JetValue> values) {
        marks.push_back(JetValueText(values[1]));
    });
    EXPECT_EQ(marks[3], "0004");
    EXPECT_EQ(marks[4], "M");
}

}  // namespace
}  // namespace p2q
