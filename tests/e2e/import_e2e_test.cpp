// The import through pkpm2quelo-cli, end to end: a small project checked by hand, imported by bill
// and by quota with the sample rule library; every row of 清单表 and 措施表 compared.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/codepage.h"
#include "tests/e2e/cli_support.h"
#include "tests/support/source_builder.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// The order here is the order of the fields in the expected strings. Sort has to stay first,
// because the by-quota test cuts it off at the first "|" to renumber rows.
const std::vector<std::string> kColumns = {"Sort", "编号", "名称", "单位", "工程量", "Mark", "取费信息", "算式工程量"};
const std::vector<std::string> kPrices = {"Sort", "基价", "定额人工费", "定额材料费", "定额机械费", "人工费", "材料费", "机械费"};

// Source texts are stored as code page 936 bytes, while expected rows stay UTF-8 because ReadRows
// returns UTF-8.
std::string Cp(const char* utf8) { return Cp936FromUtf8(utf8); }

// Bill rows 1 and 5 must leave no trace in the result, and the blank lines in the description of
// row 2 must vanish. Rows 3 and 4 share a code and must merge: 300 + 212.6 = 512.6 m2, which is
// 5.126 in the unit 100m2. The trailing space of "A1-4 " must not survive. The quota table holds
// the same work plus A15-1 and A17-1, which belong among the measures.
test::SourceFileLayout HandCheckedProject() {
    test::SourceFileLayout layout;
    layout.bills = {
        {1, "", "A1-1", Cp("挖土方"), std::nullopt, "", 99, "1", "A1-1"},  // before any bill row
        {2, "010101001001", "", Cp("平整场地"), Cp("1.土壤类别：三类土\r\n\r\n   \n2.弃土运距：场内平衡"), "", 512.6, "1"},
        {3, "", "A1-12", Cp("人工场地平整"), std::nullopt, "", 300, "2", "A1-12"},
        {4, "", "A1-12", Cp("人工场地平整"), std::nullopt, "", 212.6, "1", "A1-12"},
        {5, "01010100", "", Cp("八位编码"), std::nullopt, "", 1, "1"},  // 8 bytes: not a bill code
        {6, "", "A1-4 ", Cp("人工挖沟槽"), std::nullopt, "", 20, "1", "A1-4"},
        {7, "010199001001", "", Cp("其他土方"), std::nullopt, "", 7, "1"},  // not in 项目库
        {8, "", "A4-33", Cp("钢筋"), std::nullopt, "", 1.5, "1", "A4-33"},
        {9, "", Cp("补1"), Cp("补充钢筋项"), std::nullopt, "", 3, "2", "B-001"},  // not in 定额库
    };
    layout.quotas = {
        {1, "A1-12", Cp("人工场地平整"), "", std::nullopt, 300, "2"},
        {2, "A1-12", Cp("人工场地平整"), "", std::nullopt, 212.6, "1"},
        {3, "A4-33", Cp("钢筋"), "", std::nullopt, 1.5, "1"},
        {4, Cp("补1"), Cp("补充钢筋项"), "", std::nullopt, 3, "2"},
        {5, "A15-1", Cp("外脚手架"), "", std::nullopt, 100, "1"},
        {6, "A17-1", Cp("柱模板"), "", std::nullopt, 50, "1"},
        {7, "A1-4", Cp("人工挖沟槽"), "", std::nullopt, 20, "1"},
    };
    return layout;
}

// What 措施表 holds when no quota is placed in it, in the column order of kColumns. A by-bill import
// must leave it like this; the by-quota test derives its expectation from it.
const Rows kSeedRows = {
    "1|0117|单价措施项目|∅|∅|部|建筑工程|∅",
    "2|011701|脚手架工程|∅|∅|部|建筑工程|∅",
    "3|011702|混凝土模板及支架（撑）|∅|∅|部|建筑工程|∅",
    "4|011703|垂直运输|∅|∅|部|土石方及其他工程|∅",
    "5|011704|超高施工增加|∅|∅|部|建筑工程|∅",
    "6|011705|大型机械设备进出场及安拆|∅|∅|部|建筑工程|∅",
    "7|011707|总价措施项目|∅|∅|部|∅|∅",
    "8|011707001001|安全文明施工费|项|1|项|建筑工程|∅",
    "9|011707002001|夜间施工增加费|项|1|项|建筑工程|∅",
    "10|011707004001|二次搬运费|项|1|项|建筑工程|∅",
    "11|011707005001|冬雨季施工增加费|项|1|项|建筑工程|∅",
    "12|011707007001|已完工程及设备保护费|项|1|项|装饰装修工程|∅",
};

// One record: "¦" parts the fields and "⏎" ends it. The price check below rests on its numbers:
// 102.00 × 3.20 = 326.40.
const char* kLabourA1_12 = "1¦00010001¦综合人工(建筑)¦工日¦102.00¦128.00¦3.20¦¦乙供¦人工⏎";
const char* kLabourA1_4 = "1¦00010001¦综合人工(建筑)¦工日¦102.00¦128.00¦48.90¦¦乙供¦人工⏎";
// Five records in one value, so their order is checked along with their contents.
const char* kMaterialsA4_33 =
    "1¦00010001¦综合人工(建筑)¦工日¦102.00¦128.00¦22.70¦¦乙供¦人工⏎"
    "1¦01010001¦钢筋 HPB300 Φ10以内¦t¦3850.00¦4120.00¦1.020¦钢材¦乙供¦材料⏎"
    "1¦01050001¦镀锌铁丝 22#¦kg¦6.50¦6.80¦10.04¦¦乙供¦材料⏎"
    "1¦99190001¦钢筋切断机 40mm¦台班¦42.00¦45.00¦0.12¦¦乙供¦机械⏎"
    "2¦34110003¦电¦kW·h¦0.85¦0.92¦32.10¦¦乙供¦机材⏎";

class HandCheckedImport : public ::testing::Test {
protected:
    // Each test gets a fresh directory with its own library and source, so keys written into the
    // source by one test cannot reach another.
    void SetUp() override {
        test::CopySampleRuleLibrary(dir_.path());
        test::WriteSourceFile(dir_ / "source.tdb", HandCheckedProject());
    }
    fs::path Project(const std::string& number) { return dir_ / "projects" / number / u8"工程库.DB"; }
    test::TempDir dir_;
};

TEST_F(HandCheckedImport, ByBillWritesItemsDescriptionsAndQuotasInOrder) {
    const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "B001", "清单"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("说明: 工程导入完成!"), std::string::npos) << run.output;
    // A1-4 follows directly on A1-12 under the first bill item, because the 8-byte code between
    // them opens no item. The layers in 算式工程量 come in layer order, although the source lists layer
    // 2 first. The supplementary quota appears here under B-001, its last field in the source, and
    // has neither unit nor 取费信息.
    EXPECT_EQ(test::ReadRows(Project("B001"), "清单表", kColumns),
              (Rows{
                  "1|010101001001|平整场地|m2|512.6|项|∅|1层¦512.6¦512.6⏎",
                  "2|∅|1.土壤类别：三类土|∅|∅|描述|∅|∅",
                  "3|∅|2.弃土运距：场内平衡|∅|∅|描述|∅|∅",
                  "4|A1-12|人工场地平整|100m2|5.126|定额|土石方及其他工程|1层¦212.6¦212.6⏎2层¦300¦300⏎",
                  "5|A1-4|人工挖沟槽|100m3|0.2|定额|土石方及其他工程|1层¦20¦20⏎",
                  "6|010199001001|其他土方|∅|7|项|∅|1层¦7¦7⏎",
                  "7|A4-33|钢筋|t|1.5|定额|建筑工程|1层¦1.5¦1.5⏎",
                  "8|B-001|补充钢筋项|∅|3|定额|∅|2层¦3¦3⏎",
              }));
    EXPECT_EQ(test::ReadRows(Project("B001"), "清单表", {"Sort", "材料"}),
              (Rows{"1|∅", "2|∅", "3|∅", std::string("4|") + kLabourA1_12, std::string("5|") + kLabourA1_4, "6|∅",
                    std::string("7|") + kMaterialsA4_33, "8|∅"}));
    // Index 3 is the row with Sort 4, A1-12. Its price is per 100m2 and is not multiplied by the
    // quantity 5.126.
    EXPECT_EQ(test::ReadRows(Project("B001"), "清单表", kPrices)[3],
              "4|326.40|326.40|0.00|0.00|326.40|0.00|0.00");
    EXPECT_EQ(test::ReadRows(Project("B001"), "措施表", kColumns), kSeedRows);
}

TEST_F(HandCheckedImport, ByQuotaWritesDivisionsAndPlacesScaffoldingAndFormworkAmongTheMeasures) {
    const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "Q001", "定额"));
    ASSERT_EQ(run.status, 0) << run.output;
    // Quotas are grouped under division rows, the supplementary one first and here under its own
    // code 补1. A1-4 precedes A1-12, so the number after the dash counts as a number; plain text
    // order would put A1-12 first.
    EXPECT_EQ(test::ReadRows(Project("Q001"), "清单表", kColumns),
              (Rows{
                  "1|∅|补充分部|∅|∅|部||∅",
                  "2|补1|补充钢筋项|∅|3|定额||2层¦3¦3⏎",
                  "3|∅|A.1 土（石）方工程|∅|∅|部|土石方及其他工程|∅",
                  "4|A1-4|人工挖沟槽|100m3|0.2|定额|土石方及其他工程|1层¦20¦20⏎",
                  "5|A1-12|人工场地平整|100m2|5.126|定额|土石方及其他工程|1层¦212.6¦212.6⏎2层¦300¦300⏎",
                  "6|∅|A.4 混凝土及钢筋混凝土工程|∅|∅|部|建筑工程|∅",
                  "7|A4-33|钢筋|t|1.5|定额|建筑工程|1层¦1.5¦1.5⏎",
              }));
    EXPECT_EQ(test::ReadRows(Project("Q001"), "清单表", {"Sort", "材料"})[4], std::string("5|") + kLabourA1_12);
    Rows measures = kSeedRows;
    for (std::size_t i = 2; i < measures.size(); ++i) {  // every row from the first anchor on moved down
        // Index 2 moves from Sort 3 to 4, as one row goes in before it. From index 3 on two rows
        // precede, so Sort 4 becomes 6 and Sort 12 becomes 14.
        measures[i] = std::to_string(i + (i >= 3 ? 3 : 2)) + measures[i].substr(measures[i].find('|'));
    }
    measures.insert(measures.begin() + 2, "3|A15-1|外脚手架|100m2|1|定额|建筑工程|1层¦100¦100⏎");
    // The offset 4 already counts the row inserted just above; swapping the two inserts would
    // misplace them. A15-1 ends up in front of 011702 and A17-1 in front of 011703.
    measures.insert(measures.begin() + 4, "5|A17-1|柱模板|100m2|0.5|定额|建筑工程|1层¦50¦50⏎");
    EXPECT_EQ(test::ReadRows(Project("Q001"), "措施表", kColumns), measures);
    // The base price is the sum of its three parts: 752.76 + 241.35 + 55.20 = 1049.31.
    EXPECT_EQ(test::ReadRows(Project("Q001"), "措施表", kPrices)[2], "3|1049.31|752.76|241.35|55.20|752.76|241.35|55.20");
}

TEST_F(HandCheckedImport, ASecondImportOfTheSameFileGivesTheSameProject) {
    // The first runs write their working keys into the source; later runs read them back.
    for (const char* basis : {"清单", "定额"}) {
        // Wrapping one side in std::string compares the characters instead of two pointers. The
        // numbers must differ between runs, because an import into an existing project folder is
        // refused.
        const std::string first = std::string(basis == std::string("清单") ? "B" : "Q") + "1";
        const std::string second = std::string(basis == std::string("清单") ? "B" : "Q") + "2";
        ASSERT_EQ(test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", first, basis)).status, 0);
        ASSERT_EQ(test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", second, basis)).status, 0);
        std::vector<std::string> all = kColumns;
        all.push_back("材料");
        for (const char* table : {"清单表", "措施表"}) {
            // Sort and materials are compared too, so a change in order or in a price record shows
            // up as well as a changed quantity.
            EXPECT_EQ(test::ReadRows(Project(first), table, all), test::ReadRows(Project(second), table, all))
                << basis << " " << table;
        }
    }
}

}  // namespace
}  // namespace p2q
