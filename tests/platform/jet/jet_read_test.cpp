// Reading real Access files exactly as mdbtools does.

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"
#include "tests/platform/jet/jet_test_support.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

// Reads Access files through JetDatabase and checks the tables, columns and row locations it
// reports, the versions it refuses and the text it makes of values. The tests on real files need
// the fixtures folder and ask HaveFixtures before they touch it, because listing a missing
// directory throws. The version and value tests make their own input, so they run without the
// fixtures.
fs::path JetFixtures() { return test::FixturesDir() / "jet"; }

// The order of a directory listing is unspecified, so the paths are sorted to visit the files in
// the same order on each run.
std::vector<fs::path> FixtureFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(JetFixtures())) {
        if (entry.path().extension() == ".mdb") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Each database a.mdb has a folder a.expected beside it with one .csv per table. The names are
// compared as whole lists, so a table that is missing or extra on either side fails even before
// its rows are looked at.
TEST(JetRead, EveryFixtureTableEqualsTheReferenceExport) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    std::size_t tables = 0;
    for (const fs::path& file : FixtureFiles()) {
        const fs::path expected = fs::path(file).replace_extension(".expected");
        const JetDatabase db = JetDatabase::Open(file);
        std::vector<std::string> names;
        // The engine gives names in code page 936 while the file stems are UTF-8, so the names are
        // converted before both lists are sorted and compared.
        for (const auto& name : db.TableNames()) names.push_back(Utf8FromCp936(name));
        std::vector<std::string> csvNames;
        for (const auto& entry : fs::directory_iterator(expected)) {
            if (entry.path().extension() == ".csv") csvNames.push_back(test::Utf8(entry.path().stem()));
        }
        std::sort(names.begin(), names.end());
        std::sort(csvNames.begin(), csvNames.end());
        EXPECT_EQ(names, csvNames) << file;
        for (const std::string& name : csvNames) {
            // DumpWithEngine appends to this vector, so it must start empty for each table or the
            // types would no longer line up with the columns.
            std::vector<JetType> types;
            const test::TableDump ours = test::DumpWithEngine(file, name, &types);
            const test::TableDump theirs = test::ReadCsvDump(test::ReadFileBytes(expected / test::PathOf(name + ".csv")));
            test::ExpectSameTable(ours, theirs, types, file.filename().string() + " " + name);
            ++tables;
        }
    }
    // With no .mdb files in the folder the loops would check nothing and pass; this count makes
    // that a failure.
    EXPECT_GE(tables, 6u);
}

TEST(JetRead, ColumnsCarryNamesTypesSizesAndIndexes) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    const JetDatabase db = JetDatabase::Open(JetFixtures() / "wencui_data.mdb");
    const JetTableInfo& paste = db.Table("粘贴错误"_cp);
    ASSERT_EQ(paste.columns.size(), 6u);
    EXPECT_EQ(paste.columns[0].name, "字段0"_cp);
    EXPECT_EQ(paste.columns[0].type, JetType::Memo);
    const JetTableInfo& country = db.Table("country");
    // ColumnIndex answers -1 for an unknown name, which this cast would turn into a huge index, so
    // the column must exist.
    const JetColumn& iso = country.columns[static_cast<std::size_t>(country.ColumnIndex("iso"))];
    EXPECT_EQ(iso.type, JetType::Text);
    EXPECT_EQ(iso.TextLength(), 255);
    // Column names are found whatever their case, and so are table names, as the check for TREE
    // below shows.
    EXPECT_EQ(country.ColumnIndex("ISO"), country.ColumnIndex("iso"));
    EXPECT_EQ(country.ColumnIndex("nothing"), -1);
    bool anyIndexed = false;
    for (const JetColumn& column : db.Table("tree").columns) anyIndexed = anyIndexed || column.indexed;
    EXPECT_TRUE(anyIndexed) << "tree has a primary key";
    EXPECT_TRUE(db.HasTable("TREE"));
    // A system table is refused with an Error even when it is asked for by name.
    EXPECT_THROW(db.Table("MSysObjects"), Error);
}

TEST(JetRead, EmptyDatabaseHasNoUserTables) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    EXPECT_TRUE(JetDatabase::Open(JetFixtures() / "jackcess_empty_template.mdb").TableNames().empty());
}

TEST(JetRead, MovedRowsKeepTheirHomeSlotAsLocation) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    const JetDatabase db = JetDatabase::Open(JetFixtures() / "jackcess_overflowTestV2000.mdb");
    std::vector<JetRowLocation> locations;
    db.Scan("Table1", [&](const JetRowLocation& at, std::span<const JetValue>) { locations.push_back(at); });
    ASSERT_EQ(locations.size(), 7u);
    // The two moved rows come last, where their data lives, but are addressed by their home slot
    // on the table's first page.
    EXPECT_EQ(locations[5].page, locations[0].page);
    EXPECT_EQ(locations[6].page, locations[0].page);
    // Both rows have the same page, so their locations have to differ in the rest of the address;
    // otherwise the two could not be told apart.
    EXPECT_NE(locations[5], locations[6]);
}

TEST(JetRead, OtherVersionsAreRefusedNamingTheVersionByte) {
    test::TempDir dir;
    struct Case {
        unsigned char version;
        const char* magic;
        const char* expected;
    };
    const Case cases[] = {{0x00, "Standard Jet DB", "0x00"}, {0x02, "Standard ACE DB", "0x02"}, {0x03, "Standard ACE DB", "0x03"}};
    for (const Case& c : cases) {
        std::string bytes(4096 * 4, '\0');
        // Both magic strings are exactly 15 characters, so the replacement keeps the length of the
        // file and the version byte stays at offset 0x14.
        bytes.replace(4, 15, c.magic);
        bytes[0x14] = static_cast<char>(c.version);
        const fs::path file = dir / ("v" + std::to_string(c.version) + ".mdb");
        test::WriteFileBytes(file, bytes);
        try {
            JetDatabase::Open(file);
            // Without this line a version that opens without an error would pass unnoticed. It
            // does not end the test, so the remaining versions are still tried.
            ADD_FAILURE() << "version " << int(c.version) << " accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Format);
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(file.filename().string()), std::string::npos) << error.what();
        }
    }
}

TEST(JetRead, ValuesRenderAsThePlatformsText) {
    auto value = [](JetValueKind kind, JetType type) {
        JetValue v;
        v.kind = kind;
        v.type = type;
        return v;
    };
    JetValue t = value(JetValueKind::Integer, JetType::Boolean);
    t.integer = 1;
    JetValue f = t;
    f.integer = 0;
    JetValue money = value(JetValueKind::Floating, JetType::Currency);
    // Currency is held in the integer field as ten-thousandths, although the kind is Floating:
    // 12345600 / 10000 is 1234.56, and 70000 gives 7 without trailing zeros.
    money.integer = 12345600;  // 1234.56
    JetValue negativeMoney = money;
    negativeMoney.integer = -5;  // -0.0005
    JetValue wholeMoney = money;
    wholeMoney.integer = 70000;
    JetValue single = value(JetValueKind::Floating, JetType::Single);
    // Widened to double, 0.1f is about 0.1000000015; the text has to be the short form of the
    // float, 0.1.
    single.floating = static_cast<double>(0.1f);
    single.single = true;
    JetValue dbl = value(JetValueKind::Floating, JetType::Double);
    // The sum is 0.30000000000000004 as a double, so the expected 0.3 shows that the last digits
    // are rounded away.
    dbl.floating = 0.1 + 0.2;
    JetValue date = value(JetValueKind::Floating, JetType::DateTime);
    // Day 0 is 1899-12-30, so 40000 is 2009-07-06; the half day is noon and 1/86400 is one second.
    // That fraction is not exact in binary, yet the text must show the whole second.
    date.floating = 40000.5 + 1.0 / 86400;  // 2009-07-06 12:00:01
    JetValue before = value(JetValueKind::Floating, JetType::DateTime);
    // Before day 0 only the whole part counts backwards: -1 is 1899-12-29, and .25 is still 06:00
    // on that day, not six hours before it.
    before.floating = -1.25;
    JetValue integer = value(JetValueKind::Integer, JetType::Long);
    integer.integer = -2147483648LL;
    const std::pair<JetValue, const char*> cases[] = {
        {t, "True"},         {f, "False"},
        {money, "1234.56"},  {negativeMoney, "-0.0005"},
        {wholeMoney, "7"},  {single, "0.1"},
        {dbl, "0.3"},        {date, "2009-07-06 12:00:01"},
        {before, "1899-12-29 06:00:00"},
        {integer, "-2147483648"}, {value(JetValueKind::Null, JetType::Text), ""},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(JetValueText(v), text);
}

}  // namespace
}  // namespace p2q
