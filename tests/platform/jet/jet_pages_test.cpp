// Page-level pieces that the file-level tests reach only in rare files: usage maps that outgrow
// their inline bitmap, and encoded databases (pages scrambled with the database key).

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/jet_format.h"
#include "platform/jet/jet_page_edit.h"
#include "platform/jet/jet_update.h"
#include "platform/jet/jet_usage_map.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/jet/jet_writer.h"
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
