// Completing project rows from the rule library, and material lines compared byte for byte.

#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "target/projectdb/library_lookups.h"
#include "tests/support/test_support.h"
#include "tests/target/projectdb/pdb_test_support.h"

namespace p2q {
namespace {

using test::QueryRows;
using test::Rows;
using test::SystemPathOf;

// The rows are chosen for edge cases. 80210002 has a component code ending in 补, one with the
// quantity 0.0009 and one with abc, the last two without rows of their own; 80210004 has a
// quantity of exactly 0.001; 80210099 names 99999999, which has no row. char(13,10) puts the CR LF
// between material lines.
const char* const kLibrary = R"(
insert into 资源库 values
 (1, '00010001', '综合人工', '工日', '102.00', '120.00', '', '', '人工'),
 (2, '04010001', '水泥 32.5', 'kg', '0.32', '0.35', '水泥', '', '材料'),
 (3, '04030001', '中砂', 'm3', '60.00', '75.00', '', '', '材料'),
 (4, '34110001', '水', 'm3', '3.50', '4.20', '', '', '材料'),
 (5, '80210002', '现浇砼 C20', 'm3', '220.00', '260.00', '',
     '04010001=311' || char(13,10) || '04030001补=0.46' || char(13,10) || '34110001=0.18' || char(13,10) ||
     '34110009=0.0009' || char(13,10) || '34110008=abc', '配比'),
 (6, '80210004', '现浇砼 C30', 'm3', '250.00', '290.00', '',
     '04010001=405' || char(13,10) || '34110001=0.001', '配比'),
 (7, '99050001', '混凝土搅拌机', '台班', '150.00', '150.00', '',
     '00010001=1.2' || char(13,10) || '34110001=2', '机械'),
 (8, '11010001', '防水卷材', 'm2', '25.00', '28.00', '', '', '主材'),
 (9, '18010001', '排风扇', '台', '300.00', '320.00', '', '34110001=1', '设备'),
 (10, '80210099', '坏配比', 'm3', '1', '1', '', '04010001=1' || char(13,10) || '99999999=2', '配比');
insert into 定额库 values ('A4-18', '现浇砼 矩形柱', '10m3|m3', '3521.63', '3600.00', '980.40', '2450.10',
  '91.13', '00010001/1=9.8' || char(13,10) || '00010001/2=10.2' || char(13,10) || '80210002=10.15', '建筑工程');
insert into 项目库 values ('010101001001', '平整场地', 'm2|100m2');
)";

// A material line from its fields written with "|" between them.
std::string Line(const std::string& fieldsUtf8) {
    // The separator is put in while the text is still UTF-8 and is converted along with the rest.
    // A field itself can therefore not contain "|".
    std::string utf8;
    for (char c : fieldsUtf8) {
        if (c == '|') {
            utf8 += "\xEE\x80\xAF";
        } else {
            utf8 += c;
        }
    }
    return Cp936FromUtf8(utf8);
}

TextList Lines(std::initializer_list<const char*> lines) {
    TextList list;
    for (const char* line : lines) list.Add(Line(line));
    return list;
}

// These lists are "code=quantity" or "code=code" lines without field separators, so they are
// converted but a "|" in them would stay as it is.
TextList Resources(std::initializer_list<const char*> lines) {
    TextList list;
    for (const char* line : lines) list.Add(Cp936FromUtf8(line));
    return list;
}

// 清单表 starts with one row that has nothing but Sort 5. The tests that fill a row pass 5 to update
// it, and columns not filled read back as NULL.
class LibraryLookups : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeDatabase(dir_ / "lib.db", std::string(test::kLibrarySchemaSql) + kLibrary);
        test::MakeDatabase(dir_ / "project.db", std::string(test::kProjectSchemaSql) +
                                                    "insert into 清单表(Sort) values(5);");
        ASSERT_TRUE(databases_.OpenLibrary(SystemPathOf(dir_ / "lib.db")));
        ASSERT_TRUE(databases_.OpenProject(SystemPathOf(dir_ / "project.db")));
    }
    // The output starts with a line of its own, so an expected list, and above all an empty one,
    // also shows that earlier content is cleared.
    TextList Build(const TextList& resources, const TextList& replacements = {}) {
        TextList output({"stale"});
        BuildProjectMaterialLines(databases_, resources, replacements, output, 1);
        return output;
    }
    test::TempDir dir_;
    test::RecordingMessages messages_;
    ProjectDatabases databases_{messages_};
};

// 设备 and 主材 resources go to a second group behind the others and keep their given order there,
// while components go to the first group wherever their resource lands. Component quantities stay
// per unit: 34110001 is 2 under 99050001, not 2 × 0.1. Components of a 机械 get the class 机材,
// whereas the fan's component keeps 材料.
TEST_F(LibraryLookups, MaterialLinesInTwoGroupsWithComponents) {
    test::ReportCapture capture;
    const TextList output = Build(Resources(
        {"18010001=0.5", "00010001=1.5", "99050001=0.1", "11010001=1.05", "80210002=1.015"}));
    EXPECT_EQ(output, Lines({
                          "2|34110001|水|m3|3.50|4.20|1||乙供|材料",  // the fan's component stays in front
                          "1|00010001|综合人工|工日|102.00|120.00|1.5||乙供|人工",
                          "1|99050001|混凝土搅拌机|台班|150.00|150.00|0.1||乙供|机械",
                          "2|00010001|综合人工|工日|102.00|120.00|1.2||乙供|机材",
                          "2|34110001|水|m3|3.50|4.20|2||乙供|机材",
                          "1|80210002|现浇砼 C20|m3|220.00|260.00|1.015||乙供|配比",
                          "2|04010001|水泥 32.5|kg|0.32|0.35|311|水泥|乙供|材料",
                          "2|04030001|中砂|m3|60.00|75.00|0.46||乙供|材料",  // 补 dropped for the lookup
                          "2|34110001|水|m3|3.50|4.20|0.18||乙供|材料",      // 0.0009 and abc skipped
                          "1|18010001|排风扇|台|300.00|320.00|0.5||乙供|设备",
                          "1|11010001|防水卷材|m2|25.00|28.00|1.05||乙供|主材",
                      }));
    // 34110009 and 34110008 have no library rows, yet nothing is reported, so their quantities
    // must rule them out before a missing component can end the composition.
    EXPECT_EQ(capture.text, "");
}

// A line without "=", an unknown code and an empty line are passed over, while an empty quantity
// is kept as an empty field. A third part replaces the library's class, which also moves 04010001
// to the second group as 主材; a fourth part is ignored.
TEST_F(LibraryLookups, LinesSkippedAndClassesOverridden) {
    const TextList output =
        Build(Resources({"no equals sign", "77777777=1", "04010001=5=主材", "04030001=", "", "34110001=2=其他=x"}));
    EXPECT_EQ(output, Lines({
                          "1|04030001|中砂|m3|60.00|75.00|||乙供|材料",
                          "1|34110001|水|m3|3.50|4.20|2||乙供|其他",
                          "1|04010001|水泥 32.5|kg|0.32|0.35|5|水泥|乙供|主材",
                      }));
}

TEST_F(LibraryLookups, ReplacementIsGluedAfterTheResourceLine) {
    const TextList output =
        Build(Resources({"00010001=2", "80210002=1.015"}), Resources({"80210002=80210004"}));
    // The second and third literals have no comma between them and form one list line: the
    // original resource, "==", then its replacement with the same quantity 1.015. The components
    // listed are those of 80210004, each starting with "=="; those of 80210002 are gone.
    EXPECT_EQ(output, Lines({
                          "1|00010001|综合人工|工日|102.00|120.00|2||乙供|人工",
                          "1|80210002|现浇砼 C20|m3|220.00|260.00|1.015||乙供|配比=="
                          "1|80210004|现浇砼 C30|m3|250.00|290.00|1.015||乙供|配比",
                          "==2|04010001|水泥 32.5|kg|0.32|0.35|405|水泥|乙供|材料",
                          "==2|34110001|水|m3|3.50|4.20|0.001||乙供|材料",  // exactly 0.001 stays
                      }));
}

// An unknown resource is passed over, but an unknown component ends the whole composition: even
// the line for 00010001, which comes before the bad mix, is not returned.
TEST_F(LibraryLookups, MissingComponentEmptiesTheOutput) {
    test::ReportCapture capture;
    EXPECT_TRUE(Build(Resources({"00010001=1", "80210099=1", "34110001=1"})).Empty());
    EXPECT_TRUE(capture.text.starts_with("准备失败，错误码:0，错误原因:"_cp)) << Utf8FromCp936(capture.text);

    // In a replacement the same failure only drops the replacement's lines.
    const TextList replaced = Build(Resources({"80210002=1"}), Resources({"80210002=80210099"}));
    EXPECT_EQ(replaced, Lines({"1|80210002|现浇砼 C20|m3|220.00|260.00|1||乙供|配比"}));
}

// Lines composed for a list are kept for the import; a list whose lines reported a failure is
// composed again, and reports again, each time it comes.
TEST_F(LibraryLookups, AListThatComesAgainGetsTheSameLinesAndTheSameReports) {
    const TextList good = Resources({"00010001=1.5", "80210002=1.015"});
    const TextList failing = Resources({"00010001=1", "80210099=1"});
    test::ReportCapture capture;
    const TextList first = Build(good);
    EXPECT_FALSE(first.Empty());
    EXPECT_TRUE(Build(failing).Empty());
    // The capture gathers reports one after another, so this copy is the measure for the later
    // steps: unchanged text means no new report, twice the text means one more failure of the same
    // kind.
    const std::string oneReport = capture.text;
    ASSERT_FALSE(oneReport.empty());
    EXPECT_EQ(Build(good), first);
    EXPECT_EQ(capture.text, oneReport);  // nothing reported for the good list
    EXPECT_TRUE(Build(failing).Empty());
    EXPECT_EQ(capture.text, oneReport + oneReport);
    // With a replacement the same list has lines of its own.
    EXPECT_NE(Build(good, Resources({"80210002=80210004"})), first);
}

// Without the column the lookup statement cannot be prepared at all, which differs from a code
// that is not found: here a resource known to the library still yields nothing, and a report is
// made.
TEST_F(LibraryLookups, LookupThatCannotBePreparedEmptiesTheOutput) {
    ASSERT_TRUE(databases_.Library()->Run("alter table 资源库 drop column 信息价"_cp));
    test::ReportCapture capture;
    EXPECT_TRUE(Build(Resources({"00010001=1"})).Empty());
    EXPECT_EQ(Utf8FromCp936(capture.text), "准备失败，错误码:1，错误原因:no such column: 信息价/n");
}

// Variant 1 means that 00010001/1=9.8 is stored as 00010001=9.8 and the /2 line is dropped, the
// price is 3521.63 and not 3600.00, and the unit 10m3|m3 is cut to 10m3. Each of the three costs
// goes into both its 定额 column and its plain one.
TEST_F(LibraryLookups, QuotaRowTakesVariant1AndBothCostColumns) {
    const QuotaRow* quota = FindProjectQuota(databases_, "A4-18");
    ASSERT_TRUE(quota);
    ASSERT_TRUE(FillProjectQuotaRow(databases_, "清单表"_cp, *quota, 5));
    const Rows rows = QueryRows(databases_.Project(),
                                "select 编号,名称,单位,基价,定额人工费,定额材料费,定额机械费,人工费,材料费,机械费,"
                                "材料,Mark,取费信息 from 清单表 where Sort=5");
    const Rows expected = {{"A4-18", "现浇砼 矩形柱", "10m3", "3521.63", "980.40", "2450.10", "91.13", "980.40",
                            "2450.10", "91.13", "00010001=9.8\r\n80210002=10.15\r\n", "定额", "建筑工程"}};
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(messages_.messages.empty());
}

// A quota is read once per code: a code the library lacks stays lacking until the reads are let
// go of, a lookup that fails is tried again.
TEST_F(LibraryLookups, QuotasAreReadOnceAndFailedLookupsAgain) {
    const QuotaRow* quota = FindProjectQuota(databases_, "A4-18");
    ASSERT_TRUE(quota);
    // Equal pointers show that the second call returned the row kept from the first.
    EXPECT_EQ(FindProjectQuota(databases_, "A4-18"), quota);
    EXPECT_EQ(Utf8FromCp936(quota->name), "现浇砼 矩形柱");

    // The code is looked up before its row exists, so the miss is remembered; the row inserted
    // next stays unseen until LetGoOfLibraryReads has run.
    EXPECT_FALSE(FindProjectQuota(databases_, "A9-99"));
    ASSERT_TRUE(databases_.Library()->Run("insert into 定额库(编号,名称) values('A9-99','补充')"_cp));
    EXPECT_FALSE(FindProjectQuota(databases_, "A9-99"));
    int turns = 0;
    databases_.LetGoOfLibraryReads([&turns] { ++turns; });  // a part at a time
    EXPECT_EQ(turns, 5);
    ASSERT_TRUE(FindProjectQuota(databases_, "A9-99"));

    // The row is inserted before the table is renamed away, so the lookup fails because of the
    // missing table and not for want of a row. Once the name is restored the quota is found
    // without another release, which shows that a failed lookup is not kept as a miss.
    ASSERT_TRUE(databases_.Library()->Run("insert into 定额库(编号,名称) values('A9-98','补充')"_cp));
    ASSERT_TRUE(databases_.Library()->Run("alter table 定额库 rename to 定额库旧"_cp));
    EXPECT_FALSE(FindProjectQuota(databases_, "A9-98"));
    ASSERT_TRUE(databases_.Library()->Run("alter table 定额库旧 rename to 定额库"_cp));
    EXPECT_TRUE(FindProjectQuota(databases_, "A9-98"));
}

// The statement must stand on a found row when it is passed on, hence the check of Found. Only the
// name, the first unit of m2|100m2 and the mark 项 are written; 编号 stays NULL.
TEST_F(LibraryLookups, ItemRowTakesNameFirstUnitAndKind) {
    SqliteStatement item = databases_.Library()->Prepare(ProjectItemLookupSql(), {"010101001001"});
    ASSERT_TRUE(item.Found());
    ASSERT_TRUE(FillProjectItemRow(databases_, "清单表"_cp, item, 5));
    EXPECT_EQ(QueryRows(databases_.Project(), "select 编号,名称,单位,Mark from 清单表"),
              (Rows{{"<null>", "平整场地", "m2", "项"}}));
}

// The library is intact, so the quota and the item are both found and the failures come from the
// updates: one meets a missing column, the other a missing table. Each shows one message with
// SQLite's reason in brackets.
TEST_F(LibraryLookups, FailedUpdatesShowTheirMessages) {
    ASSERT_TRUE(databases_.Project()->Run("alter table 清单表 drop column 取费信息"_cp));
    const QuotaRow* quota = FindProjectQuota(databases_, "A4-18");
    ASSERT_TRUE(quota);
    EXPECT_FALSE(FillProjectQuotaRow(databases_, "清单表"_cp, *quota, 5));
    SqliteStatement item = databases_.Library()->Prepare(ProjectItemLookupSql(), {"010101001001"});
    ASSERT_TRUE(item.Found());
    EXPECT_FALSE(FillProjectItemRow(databases_, "没有的表"_cp, item, 5));
    EXPECT_EQ(messages_.messages, (std::vector<std::string>{"无法读取定额库\r\n(no such column: 取费信息)",
                                                          "无法读取项目库\r\n(no such table: 没有的表)"}));
    // The quota's update names a column that is gone and so writes none of the others either; 编号
    // is still NULL.
    EXPECT_EQ(QueryRows(databases_.Project(), "select 编号 from 清单表"), (Rows{{"<null>"}}));
}

}  // namespace
}  // namespace p2q
