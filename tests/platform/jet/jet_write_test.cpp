// Files made by our engine read the same in our reader, mdb-export and mdb-reader.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/jet/jet_writer.h"
#include "platform/text/codepage.h"
#include "tests/platform/jet/jet_test_support.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

using jet::JetInteger;
using jet::JetNull;
using jet::JetNumber;
using jet::JetText;

// Builds files with JetWriter and checks them by reading them back. AllTypes gives the table's
// columns and AllTypesRow computes row i from its number alone, so the test can produce the same
// row again during the scan instead of keeping what it wrote. After that comparison with
// JetDatabase, the file is dumped by the other readers where they are installed and compared with
// our dump. The second test gives the writer tables and rows it must refuse and checks the kind of
// error for the rows.
std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The order matters: AllTypesRow lists its values by position, and the scan below addresses Money
// as column 7.
JetTableShape AllTypes() {
    return {"全部类型"_cp,
            {{"id", JetType::Long},
             {"编号"_cp, JetType::Text, 20},
             {"SM", JetType::Memo},
             {"XL", JetType::Double},
             {"S", JetType::Single},
             {"N", JetType::Integer},
             {"B", JetType::Byte},
             {"Money", JetType::Currency},
             {"When", JetType::DateTime},
             {"Flag", JetType::Boolean},
             {"LCH", JetType::Text, 255}}};
}

// Row i of the all-types table: memos inline, on one long-value page and chained, every type,
// nulls and empty texts.
std::vector<JetValue> AllTypesRow(int i, std::vector<std::string>& storage) {
    // The texts go into storage owned by the caller, which the next call clears, so a row has to
    // be used before the next one is made. The three strings are in place before a value is made
    // from one, as adding to a vector can move its elements.
    storage.clear();
    storage.push_back(Cp936FromUtf8("编" + std::to_string(i)));
    const std::string memoLine = Cp936FromUtf8("第" + std::to_string(i) + "行：混凝土 C30, \"引号\"\r\n");
    // The test for 7 comes first, so row 35 gets the long memo. In code page 936 the line for row
    // 7 has 27 bytes, giving 18900 for 700 repeats; row 5 has 1620 bytes and row 1 has 54.
    storage.push_back(i % 7 == 0 ? Repeat(memoLine, 700)    // chained (> 4 KB)
                      : i % 5 == 0 ? Repeat(memoLine, 60)   // one long-value page
                                   : Repeat(memoLine, 2));  // inline
    storage.push_back(i % 4 == 0 ? std::string() : "F" + std::to_string(i % 9));
    // Null wins over the text chosen above: row 14 would have a chained memo but has none, and row
    // 40 has a null LCH instead of an empty one. Column N runs from -199 to 200, so negative
    // numbers are covered.
    return {JetInteger(i),
            JetText(storage[0]),
            i % 11 == 3 ? JetNull() : JetText(storage[1]),
            JetNumber(i * 1.1 - 3),
            JetNumber(i / 3.0),
            JetInteger(i - 200),
            JetInteger(i % 256),
            JetNumber(i * 12.3456),
            JetNumber(40000 + i + 0.25),
            JetInteger(i % 2),
            i % 13 == 1 ? JetNull() : JetText(storage[2])};
}

TEST(JetWrite, CreatedFileReadsTheSameInEveryReader) {
    test::TempDir dir;
    const auto file = dir / "made.tdb";
    const int kRows = 400;
    {
        JetWriter writer;
        writer.AddTable(AllTypes());
        writer.AddTable({"DEGCLJK", {{"id", JetType::Long}, {"Mark", JetType::Text, 50}}});
        std::vector<std::string> storage;
        for (int i = 1; i <= kRows; ++i) writer.AddRow("全部类型"_cp, AllTypesRow(i, storage));
        writer.Save(file);
    }
    const JetDatabase db = JetDatabase::Open(file);
    EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"全部类型"_cp, "DEGCLJK"}));
    const JetTableInfo& info = db.Table("全部类型"_cp);
    EXPECT_EQ(info.rowCount, static_cast<std::uint32_t>(kRows));
    EXPECT_EQ(info.columns[1].TextLength(), 20);
    int i = 0;
    std::vector<std::string> storage;
    // Rows are matched by counting, so this also requires the scan to return them in the order
    // they were added.
    db.Scan("全部类型"_cp, [&](const JetRowLocation&, std::span<const JetValue> row) {
        ++i;
        const std::vector<JetValue> put = AllTypesRow(i, storage);
        for (std::size_t c = 0; c < put.size(); ++c) {
            // A Single cannot hold i / 3.0 to double precision, and Currency is kept as a scaled
            // integer, so comparing them with the doubles put in would fail. Currency is checked
            // on its own below.
            if (info.columns[c].type == JetType::Single || info.columns[c].type == JetType::Currency) continue;
            EXPECT_EQ(row[c].IsNull(), put[c].IsNull()) << "row " << i << " column " << c;
            if (put[c].kind == JetValueKind::Text) {
                EXPECT_EQ(row[c].bytes, put[c].bytes) << "row " << i << " column " << c;
            }
            if (put[c].kind == JetValueKind::Floating && info.columns[c].type == JetType::Double) {
                EXPECT_EQ(row[c].floating, put[c].floating);
            }
        }
        // Currency counts ten-thousandths: row 1 is expected as 123456, which stands for 12.3456.
        EXPECT_EQ(JetValueText(row[7]), JetValueText(JetValue{JetValueKind::Floating, JetType::Currency,
                                                             std::llround(i * 12.3456 * 10000), 0, false, {}}));
    });
    // A scan that ended early would pass the checks inside it, so the count is tested too.
    EXPECT_EQ(i, kRows);

    std::vector<JetType> types;
    // The dump functions take the table name in UTF-8, while JetDatabase is given it in code page
    // 936.
    const test::TableDump ours = test::DumpWithEngine(file, "全部类型", &types);
    if (auto theirs = test::DumpWithMdbExport(file, "全部类型")) test::ExpectSameTable(ours, *theirs, types, "mdb-export");
    if (auto theirs = test::DumpWithMdbReader(file, "全部类型")) test::ExpectSameTable(ours, *theirs, types, "mdb-reader");
}

TEST(JetWrite, BadTablesAndValuesAreRefused) {
    JetWriter writer;
    writer.AddTable({"T", {{"id", JetType::Long}, {"Name", JetType::Text, 3}}});
    EXPECT_THROW(writer.AddTable({"t", {{"x", JetType::Long}}}), Error);  // names ignore case
    EXPECT_THROW(writer.AddTable({"U", {}}), Error);
    EXPECT_THROW(writer.AddTable({"V", {{"a", JetType::Long}, {"A", JetType::Text, 5}}}), Error);
    // 256 is one above the largest text size, 255, which AllTypes uses for LCH.
    EXPECT_THROW(writer.AddTable({"W", {{"a", JetType::Text, 256}}}), Error);
    struct Case {
        std::vector<JetValue> row;
        ErrorKind kind;
    };
    const std::string four = "abcd", chinese = "中文字"_cp, word = "word";
    // In turn: four characters for a size of 3, a text in a Long column, 2 to the power of 40
    // where 32 bits end at 2147483647, and three values for two columns. The last row repeats the
    // overlong text but expects Invalid, so the number of values is judged before their length.
    const Case cases[] = {{{JetInteger(1), JetText(four)}, ErrorKind::Refused},
                          {{JetText(word)}, ErrorKind::Invalid},
                          {{JetInteger(1LL << 40)}, ErrorKind::Invalid},
                          {{JetInteger(1), JetText(four), JetNull()}, ErrorKind::Invalid}};
    for (const Case& c : cases) {
        try {
            writer.AddRow("T", c.row);
            ADD_FAILURE() << "row accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
    }
    // The three characters take six bytes in code page 936, so a limit counted in bytes would
    // refuse them. It also shows that the writer still works after the refusals.
    EXPECT_NO_THROW(writer.AddRow("T", {JetInteger(1), JetText(chinese)}));  // 3 characters fit 3
    EXPECT_THROW(writer.AddRow("missing", {JetInteger(1)}), Error);
}

}  // namespace
}  // namespace p2q
