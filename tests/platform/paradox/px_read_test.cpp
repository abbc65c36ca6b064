// Tables written by the database engine read exactly as the independent reference read says:
// header facts, fields, every record in chain order, every memo and blob by its hash.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/error.h"
#include "platform/paradox/px_table.h"
#include "platform/text/number_format.h"
#include "tests/platform/paradox/px_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

// Compares what ParadoxTable reads with two outside witnesses, an expected.json beside each
// fixture table and a pxlib dump. The parameterized test checks the header facts first, then the
// fields, then walks the records and hands each value to ExpectValue. Smaller tests pin down name
// lookup and the cursor's behaviour at the end. Tests that need the fixtures or pxlib skip
// themselves when these are absent, while the level 3 test builds its table byte by byte and needs
// neither.
const char* TypeName(ParadoxType type) {
    switch (type) {
    case ParadoxType::Alpha: return "alpha";
    case ParadoxType::Date: return "date";
    case ParadoxType::Short: return "short";
    case ParadoxType::Long: return "long";
    case ParadoxType::Currency: return "currency";
    case ParadoxType::Number: return "number";
    case ParadoxType::Logical: return "logical";
    case ParadoxType::Memo: return "memo";
    case ParadoxType::Graphic: return "graphic";
    case ParadoxType::AutoInc: return "autoinc";
    // A type without a case here gets no name of its own; the fixture test then compares its
    // numeric code and leaves the name out.
    default: return "other";
    }
}

// One value against its reference: texts decoded with the table's code page, numbers as numbers,
// blobs by length and hash.
void ExpectValue(const ParadoxTable& table, int field, const test::Json& expected, int code_page, const std::string& where) {
    // The field index must be valid, as it is used unchecked. The kind of the JSON value decides
    // the comparison, and the field's type matters only for texts.
    const ParadoxField& f = table.Fields()[static_cast<std::size_t>(field)];
    if (expected.kind == test::Json::Kind::Null) {
        EXPECT_TRUE(table.IsNull(field)) << where << ": \"" << table.Text(field) << "\"";
        return;
    }
    // A failing ASSERT leaves only this function, so the caller goes on with the next field and
    // one bad value does not hide the others.
    ASSERT_FALSE(table.IsNull(field)) << where;
    const std::string text = table.Text(field);
    // An object stands for a memo or blob too large to spell out: its "bytes" must equal the
    // length and its "sha256" the hash of the raw bytes, with no code page conversion.
    if (expected.kind == test::Json::Kind::Object) {
        EXPECT_EQ(text.size(), static_cast<std::size_t>(expected["bytes"].Number())) << where;
        EXPECT_EQ(test::Sha256Hex(text), expected["sha256"].text) << where;
        return;
    }
    if (expected.kind == test::Json::Kind::Number) {
        EXPECT_EQ(text, FormatGeneral(expected.Number())) << where;  // 15 significant digits, as the component shows
        return;
    }
    // Alpha text comes back in the table's own code page while the JSON is UTF-8, so it is
    // converted before comparing. Other values that the JSON gives as text are compared as they
    // are.
    if (f.type == ParadoxType::Alpha) {
        EXPECT_EQ(test::Utf8FromCodePage(text, code_page), expected.text) << where;
    } else {
        EXPECT_EQ(text, expected.text) << where;
    }
}

// The parameter is the name of a folder under paradox in the fixtures.
class ParadoxFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(ParadoxFixtures, ReadEqualToTheReferenceRead) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    const fs::path folder = test::FixturesDir() / "paradox" / GetParam();
    const test::Json expected = test::ParseJson(test::ReadFileBytes(folder / "expected.json"));
    std::string table_name;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Expects one table in a folder; with several, the last one listed would win. The
        // comparison is exact, so the fixture's extension has to be in capitals.
        if (entry.path().extension() == ".DB") table_name = entry.path().stem().string();
    }
    // Letter case of the name does not matter.
    ParadoxTable table = ParadoxTable::Open(folder.string(), table_name == "BIOLIFE" ? "biolife.db" : table_name);

    const ParadoxTableOptions options = table.Options();
    EXPECT_EQ(options.version, expected["version"].Number());
    EXPECT_EQ(options.code_page, expected["codepage"].Number());
    EXPECT_EQ(table.Keyed(), expected["keyed"].boolean);
    EXPECT_EQ(options.block_kb, expected["block_kb"].Number());
    // This is the count the header claims. The records really reached are counted by the walk
    // below, so a header that disagrees with the chain can still be matched on both sides.
    EXPECT_EQ(table.RecordCount(), expected["header_record_count"].Number());

    const test::Json& fields = expected["fields"];
    ASSERT_EQ(table.Fields().size(), fields.items.size());
    // Adds up the field sizes, which must come to the record size in the reference; a field with a
    // wrong size shows up here too.
    std::size_t record_size = 0;
    for (std::size_t i = 0; i < fields.items.size(); ++i) {
        const ParadoxField& field = table.Fields()[i];
        EXPECT_EQ(field.name, fields[i]["name"].text);
        EXPECT_EQ(static_cast<int>(field.type), fields[i]["type_code"].Number()) << field.name;
        EXPECT_EQ(field.size, fields[i]["size"].Number()) << field.name;
        if (TypeName(field.type) != std::string("other")) {
            EXPECT_EQ(TypeName(field.type), fields[i]["type"].text);
        }
        record_size += field.size;
        // Looking up a field's own name has to give its own position.
        EXPECT_EQ(table.FindField(field.name), static_cast<int>(i));
    }
    EXPECT_EQ(record_size, expected["record_size"].Number());

    const test::Json& records = expected["records"];
    std::size_t row = 0;
    for (table.First(); !table.Eof(); table.Next(), ++row) {
        // Stops before records[row] would go past the reference when the table yields too many
        // records. Too few are caught by the comparison after the loop.
        ASSERT_LT(row, records.items.size());
        EXPECT_EQ(table.RecNo(), row + 1);
        for (std::size_t f = 0; f < fields.items.size(); ++f) {
            ExpectValue(table, static_cast<int>(f), records[row][f], options.code_page,
                        std::string(GetParam()) + " record " + std::to_string(row + 1) + " " + table.Fields()[f].name);
        }
    }
    EXPECT_EQ(row, records.items.size());
}

INSTANTIATE_TEST_SUITE_P(All, ParadoxFixtures, ::testing::Values("customer", "hercules", "general", "orders", "biolife"));

TEST(ParadoxRead, FieldsAreFoundWithoutRegardToLetterCase) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    ParadoxTable table = ParadoxTable::Open((test::FixturesDir() / "paradox" / "orders").string(), "Orders");
    // The second round answers from the names the first one found, the missing ones too.
    for (int round = 0; round < 2; ++round) {
        // Positions count from 0, so 4 is the fifth field.
        EXPECT_EQ(table.FindField("ship via"), 4);
        EXPECT_EQ(table.FindField("Ship VIA"), 4);
        // The start of "Ship VIA" is no match: names are compared whole. FindField answers -1 for
        // an unknown name, while Text by name throws.
        EXPECT_EQ(table.FindField("Ship"), -1);
        EXPECT_EQ(table.Text("balance due"), "0");
        EXPECT_THROW(table.Text("No Such Field"), Error);
    }
}

// The table has three records. Two calls of Next reach the third without setting Eof; only the
// call after that sets it, and it leaves the cursor where it was, so the fields can still be read.
TEST(ParadoxRead, CursorStaysOnTheLastRecordPastTheEnd) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    ParadoxTable table = ParadoxTable::Open((test::FixturesDir() / "paradox" / "general").string(), "GENERAL");
    // Open already stands on the first record, so no First is needed before reading.
    EXPECT_FALSE(table.Eof());
    table.Next();
    table.Next();
    EXPECT_EQ(table.RecNo(), 3u);
    EXPECT_FALSE(table.Eof());
    table.Next();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 3u);
    EXPECT_EQ(table.Text("NAME"), "Elizabet");
    EXPECT_EQ(table.Text("ID"), "333333333");
    table.First();
    EXPECT_EQ(table.Text("NAME"), "Mari");
}

TEST(ParadoxRead, FixturesReadAsPxlibReadsThem) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    if (!test::HavePxlib()) GTEST_SKIP() << "pxlib-dev is not installed (scripts/setup-deps.sh installs it)";
    for (const char* name : {"customer", "hercules", "general", "orders", "biolife"}) {
        test::TempDir dir;
        // Both readers work on a copy in the temporary folder, so the fixtures themselves stay
        // untouched.
        test::CopyFolder(test::FixturesDir() / "paradox" / name, dir.path());
        std::string table;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".DB") table = entry.path().stem().string();
        }
        // DumpWithPxlib gives a result that must be dereferenced, which relies on the HavePxlib
        // check above.
        test::ExpectSameDump(test::DumpWithEngine(dir.path(), table), *test::DumpWithPxlib(dir.path(), table), name);
    }
}

}  // namespace
}  // namespace p2q

namespace p2q {
namespace {

// Level 3 tables keep their field list at 0x58 and record no code page.
TEST(ParadoxRead, Level3TablesRead) {
    // The 2048-byte header and one block of 1024, all zero, so every header field not set below
    // reads as 0.
    std::string db(0x800 + 1024, '\0');
    auto* p = reinterpret_cast<unsigned char*>(db.data());
    // Writes the low byte first: 0x800 becomes 00 08.
    const auto put16 = [&](std::size_t at, unsigned v) { p[at] = static_cast<unsigned char>(v), p[at + 1] = static_cast<unsigned char>(v >> 8); };
    put16(0x00, 12);      // record size: A8 + I4
    put16(0x02, 0x800);   // header size
    p[0x04] = 2;          // not keyed
    p[0x05] = 1;          // 1 KB blocks
    p[0x06] = 2;          // records
    put16(0x0A, 1);
    put16(0x0C, 1);       // blocks
    put16(0x0E, 1);       // first block
    put16(0x10, 1);       // last block
    put16(0x21, 2);       // fields
    p[0x39] = 3;          // level 3
    // Two bytes for each field, its type and then its size: alpha of 8 and long of 4, together the
    // record size of 12.
    p[0x58] = 0x01, p[0x59] = 8, p[0x5A] = 0x04, p[0x5B] = 4;
    // The field list ends at 0x5C, and the names start 4 + 8 + 79 bytes later, at 183. CODE takes
    // five bytes with its closing zero, so QTY starts at 188.
    std::size_t at = 0x5C + 4 + 2 * 4 + 79;
    for (const char* name : {"CODE", "QTY"}) {
        std::memcpy(db.data() + at, name, std::strlen(name));
        at += std::strlen(name) + 1;
    }
    // The word holds the offset of the last record and not a count: (2 - 1) * 12 = 12.
    put16(0x800 + 4, 12);  // two records in the block
    // Records start 6 bytes into the block. Long values are stored high byte first with the sign
    // bit flipped, so 80 00 00 07 is 7 and 7F FF FF FE is -2. The literal is split after \x07
    // because the letters a and b would otherwise be read as further hex digits.
    std::memcpy(db.data() + 0x806, "P0500001\x80\x00\x00\x07" "ab\0\0\0\0\0\0\x7F\xFF\xFF\xFE", 24);
    test::TempDir dir;
    test::WriteFileBytes(dir / "OLD.DB", db);
    // Opened as "old" although the file is OLD.DB, so this also covers finding a file in another
    // letter case.
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "old");
    EXPECT_EQ(table.Options().version, 3);
    EXPECT_EQ(table.Options().code_page, 0);
    EXPECT_EQ(table.Fields()[1].name, "QTY");
    EXPECT_EQ(table.Text("CODE"), "P0500001");
    EXPECT_EQ(table.Text("QTY"), "7");
    table.Next();
    EXPECT_EQ(table.Text("CODE"), "ab");
    EXPECT_EQ(table.Text("QTY"), "-2");
}

}  // namespace
}  // namespace p2q
