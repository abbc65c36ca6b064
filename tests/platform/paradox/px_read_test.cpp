// Tables written by the database engine read exactly as the independent reference read says:
// header facts, fields, every record in chain order, every memo and blob by its hash.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/error.h"
#include "platform/paradox/px_table.h"
#include "platform/text/number_format.h"
#include "tests/platform/paradox/px_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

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
    default: return "other";
    }
}

// One value against its reference: texts decoded with the table's code page, numbers as numbers,
// blobs by length and hash.
void ExpectValue(const ParadoxTable& table, int field, const test::Json& expected, int code_page, const std::string& where) {
    const ParadoxField& f = table.Fields()[static_cast<std::size_t>(field)];
    if (expected.kind == test::Json::Kind::Null) {
        EXPECT_TRUE(table.IsNull(field)) << where << ": \"" << table.Text(field) << "\"";
        return;
    }
    ASSERT_FALSE(table.IsNull(field)) << where;
    const std::string text = table.Text(field);
    if (expected.kind == test::Json::Kind::Object) {
        EXPECT_EQ(text.size(), static_cast<std::size_t>(expected["bytes"].Number())) << where;
        EXPECT_EQ(test::Sha256Hex(text), expected["sha256"].text) << where;
        return;
    }
    if (expected.kind == test::Json::Kind::Number) {
        EXPECT_EQ(text, FormatGeneral(expected.Number())) << where;  // 15 significant digits, as the component shows
        return;
    }
    if (f.type == ParadoxType::Alpha) {
        EXPECT_EQ(test::Utf8FromCodePage(text, code_page), expected.text) << where;
    } else {
        EXPECT_EQ(text, expected.text) << where;
    }
}

class ParadoxFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(ParadoxFixtures, ReadEqualToTheReferenceRead) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    const fs::path folder = test::FixturesDir() / "paradox" / GetParam();
    const test::Json expected = test::ParseJson(test::ReadFileBytes(folder / "expected.json"));
    std::string table_name;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".DB") table_name = entry.path().stem().string();
    }
    // Letter case of the name does not matter.
    ParadoxTable table = ParadoxTable::Open(folder.string(), table_name == "BIOLIFE" ? "biolife.db" : table_name);

    const ParadoxTableOptions options = table.Options();
    EXPECT_EQ(options.version, expected["version"].Number());
    EXPECT_EQ(options.code_page, expected["codepage"].Number());
    EXPECT_EQ(table.Keyed(), expected["keyed"].boolean);
    EXPECT_EQ(options.block_kb, expected["block_kb"].Number());
    EXPECT_EQ(table.RecordCount(), expected["header_record_count"].Number());

    const test::Json& fields = expected["fields"];
    ASSERT_EQ(table.Fields().size(), fields.items.size());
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
        EXPECT_EQ(table.FindField(field.name), static_cast<int>(i));
    }
    EXPECT_EQ(record_size, expected["record_size"].Number());

    const test::Json& records = expected["records"];
    std::size_t row = 0;
    for (table.First(); !table.Eof(); table.Next(), ++row) {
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
    EXPECT_EQ(table.FindField("ship via"), 4);
    EXPECT_EQ(table.FindField("Ship VIA"), 4);
    EXPECT_EQ(table.FindField("Ship"), -1);
    EXPECT_EQ(table.Text("balance due"), "0");
    EXPECT_THROW(table.Text("No Such Field"), Error);
}

TEST(ParadoxRead, CursorStaysOnTheLastRecordPastTheEnd) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    ParadoxTable table = ParadoxTable::Open((test::FixturesDir() / "paradox" / "general").string(), "GENERAL");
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
        test::CopyFolder(test::FixturesDir() / "paradox" / name, dir.path());
        std::string table;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".DB") table = entry.path().stem().string();
        }
        test::ExpectSameDump(test::DumpWithEngine(dir.path(), table), *test::DumpWithPxlib(dir.path(), table), name);
    }
}

}  // namespace
}  // namespace p2q
