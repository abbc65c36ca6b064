// The legacy route (rule set 建筑2005) through pkpm2quelo-cli, end to end: a small project checked by
// hand, imported by bill and by quota with the sample rule library; every record and field of
// 001清单 and 001措施 in order, read back with our engine and with pxlib; and what a failed run
// leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/text/codepage.h"
#include "tests/e2e/cli_support.h"
#include "tests/platform/paradox/px_test_support.h"
#include "tests/support/source_builder.h"
#include "tests/target/legacy/legacy_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;
using test::Cp;

// The expected strings below join a record's fields with "|" in exactly this order, ∅ standing for
// NULL. A column added, dropped or moved here shifts the rows that Row, QuotaRow and Seed build,
// as well as what Table reads.
const std::vector<std::string> kFields = {"编号",   "名称",     "单位",     "工程量",   "算式工程量", "材料",   "标志",
                                          "取费信息", "基价",     "定额人工费", "定额材料费", "定额机械费", "人工费", "材料费",
                                          "机械费", "综合费",   "附加费",   "综合单价", "合价",       "附注信息"};

// A row of a kind that has only its first fields: the rest NULL.
std::string Row(const std::string& first, int given) {
    // `given` must equal the number of fields already in `first`; nothing checks it. With 7 given,
    // 13 NULLs follow to make 20. An empty `first` with 8 given yields just the tail of 12 NULLs,
    // which is how Seed uses it.
    std::string row = first;
    for (std::size_t i = static_cast<std::size_t>(given); i < kFields.size(); ++i) row += "|∅";
    return row;
}

// A quota row: its fields up to 标志, then no fee class, the quota's prices, nothing after 附加费.
std::string QuotaRow(const std::string& head, const std::string& materials, const std::string& prices) {
    // The parts must add up to the 20 fields: `head` brings five (编号 to 算式工程量), `materials` one,
    // 标志 and the NULL fee class two, `prices` nine (基价 to 附加费), and the last three are NULL.
    return head + "|" + materials + "|定额|∅|" + prices + "|∅|∅|∅";
}

// The measures rows of the sample's Setup.ini, by their 编号, 名称, 单位, 工程量, 标志 and 取费信息.
std::string Seed(const std::string& code, const std::string& name, const std::string& fee, bool item = true) {
    // An item has the unit 项, the quantity 1 and the mark 项; a heading has NULL for unit and
    // quantity and the mark 部. Both carry a fee class, the eighth field, so Row fills up from
    // there.
    return code + "|" + name + (item ? "|项|1|∅|∅|项|" : "|∅|∅|∅|∅|部|") + fee + Row("", 8);
}
// Row reads kFields.size() while this list is being initialised, so kFields has to stay defined
// above it in this file. The order matters too: the test by quota splits the list by index, where
// 9 is 2.1, 10 is 2.2 and 11 is 2.3.
const Rows kSeeds = {
    Seed("1", "通用措施项目", "建筑工程", false),
    Seed("1.1", "安全文明施工", "建筑工程"),
    Seed("1.2", "夜间施工", "建筑工程"),
    Seed("1.3", "二次搬运", "建筑工程"),
    Seed("1.4", "冬雨季施工", "建筑工程"),
    Seed("1.5", "大型机械设备进出场及安拆", "建筑工程"),
    Seed("1.6", "施工排水、降水", "建筑工程"),
    Seed("1.7", "已完工程及设备保护", "装饰装修工程"),
    Seed("2", "建筑工程措施项目", "建筑工程", false),
    Seed("2.1", "混凝土、钢筋混凝土模板及支架", "建筑工程"),
    Seed("2.2", "脚手架", "建筑工程"),
    Seed("2.3", "垂直运输机械", "建筑工程"),
};

// Material lines, by hand from the sample library's 资源库.
const char* const kTruckParts = "2¦00010003¦机上人工¦工日¦45¦62¦1¦¦乙供¦机材⏎2¦14010001¦汽油¦kg¦5.6¦6.4¦33.24¦¦乙供¦机材⏎";
const std::string kLevelling = "1¦00010001¦综合人工(建筑)¦工日¦45¦62¦3.20¦¦乙供¦人工⏎";
// The mix exchanged through A04B stays on its line, and what replaces it follows on the lines
// marked "==": C20 (P050011) gives way to C30 (P050013) with the same 9.86 m3, then the parts of
// the new mix. The first "==" comes straight after 配比, with no ⏎ between them.
const std::string kColumn =
    "1¦00010001¦综合人工(建筑)¦工日¦45¦62¦18.16¦¦乙供¦人工⏎"
    "1¦P050011¦现浇砼 碎石GD20 C20 水泥32.5 中砂¦m3¦188.7¦236¦9.86¦¦乙供¦配比"
    "==1¦P050013¦现浇砼 碎石GD20 C30 水泥42.5 中砂¦m3¦213.6¦264¦9.86¦¦乙供¦配比⏎"
    "==2¦04010002¦水泥 42.5¦kg¦0.32¦0.37¦390¦水泥¦乙供¦材料⏎"
    "==2¦04030001¦中砂¦m3¦48¦75¦0.44¦¦乙供¦材料⏎"
    "==2¦04050002¦碎石 GD20¦m3¦48¦69¦0.81¦¦乙供¦材料⏎"
    "==2¦34110001¦水¦m3¦2.5¦3.2¦0.19¦¦乙供¦材料⏎"
    "1¦02270001¦草袋¦个¦1.7¦2¦0.84¦¦乙供¦材料⏎"
    "1¦34110001¦水¦m3¦2.5¦3.2¦0.91¦¦乙供¦材料⏎"
    "1¦88010003¦水泥砂浆 M10 水泥32.5 中砂¦m3¦170.3¦211¦0.31¦¦乙供¦配比⏎"
    "2¦04010001¦水泥 32.5¦kg¦0.28¦0.33¦303¦水泥¦乙供¦材料⏎"
    "2¦04030001¦中砂¦m3¦48¦75¦1.02¦¦乙供¦材料⏎"
    "2¦34110001¦水¦m3¦2.5¦3.2¦0.22¦¦乙供¦材料⏎"
    "1¦99050001¦滚筒式混凝土搅拌机 400L¦台班¦172¦185¦0.62¦¦乙供¦机械⏎"
    "2¦00010003¦机上人工¦工日¦45¦62¦1¦¦乙供¦机材⏎"
    "2¦34110003¦电¦kW·h¦0.68¦0.75¦43.40¦¦乙供¦机材⏎"
    "1¦99050002¦混凝土振捣器(插入式)¦台班¦10¦11¦1.24¦¦乙供¦机械⏎"
    "2¦34110003¦电¦kW·h¦0.68¦0.75¦4.00¦¦乙供¦机材⏎";
const std::string kPaint = "1¦00010002¦综合人工(装饰)¦工日¦50¦70¦6.12¦¦乙供¦人工⏎1¦13050001¦内墙乳胶漆¦kg¦13¦16¦28.35¦¦乙供¦主材⏎";
// The costs of a quota can be checked from the lines beginning with 1; those beginning with 2
// break down the line above and add nothing. Here labour is 3.84 × 45 = 172.8, material 7.104 +
// 4.018 + 14.95 = 26.07, and machines 0.02 × 375 = 7.5.
const std::string kInnerScaffold = std::string("1¦00010001¦综合人工(建筑)¦工日¦45¦62¦3.84¦¦乙供¦人工⏎") +
                                   "1¦35030001¦脚手架钢管¦kg¦3.7¦4.1¦1.92¦钢材¦乙供¦材料⏎1¦35030002¦扣件¦个¦4.1¦4.6¦0.98¦¦乙供¦材料⏎" +
                                   "1¦35030003¦脚手板¦m3¦1150¦1380¦0.013¦木材¦乙供¦材料⏎" +
                                   "1¦99070001¦载重汽车 6t¦台班¦375¦410¦0.02¦¦乙供¦机械⏎" + kTruckParts;
const std::string kColumnForms = std::string("1¦00010001¦综合人工(建筑)¦工日¦45¦62¦19.46¦¦乙供¦人工⏎") +
                                 "1¦35010001¦组合钢模板¦kg¦3.9¦4.3¦78.09¦钢材¦乙供¦材料⏎" +
                                 "1¦35050001¦支撑钢管及扣件¦kg¦3.9¦4.3¦45.94¦钢材¦乙供¦材料⏎" +
                                 "1¦05030001¦板方材¦m3¦1300¦1600¦0.064¦木材¦乙供¦材料⏎1¦03010001¦圆钉¦kg¦4.6¦5.3¦0.18¦¦乙供¦材料⏎" +
                                 "1¦99070001¦载重汽车 6t¦台班¦375¦410¦0.28¦¦乙供¦机械⏎" + kTruckParts;
const std::string kOuterScaffold = std::string("1¦00010002¦综合人工(装饰)¦工日¦50¦70¦4.20¦¦乙供¦人工⏎") +
                                   "1¦35030001¦脚手架钢管¦kg¦3.7¦4.1¦9.60¦钢材¦乙供¦材料⏎1¦35030002¦扣件¦个¦4.1¦4.6¦4.10¦¦乙供¦材料⏎" +
                                   "1¦35030003¦脚手板¦m3¦1150¦1380¦0.035¦木材¦乙供¦材料⏎" +
                                   "1¦99070001¦载重汽车 6t¦台班¦375¦410¦0.06¦¦乙供¦机械⏎" + kTruckParts;

// Prices of the quotas: 基价 and the three 定额 costs, the three plain costs again, 综合费, 附加费.
const char* const kLevellingPrices = "144|144|0|0|144|0|0|40.32|2.16";
const char* const kColumnPrices = "2853.32|817.2|1917.08|119.04|817.2|1917.08|119.04|262.15|42.8";

test::SourceFileLayout HandCheckedProject() {
    test::SourceFileLayout layout;
    // Each bill item is followed by its quotas. The two rows of 01010012 share one item and differ
    // in floor, with floor 2 first, to test both merging and floor order. The \r\n in the first
    // description must come out as two description rows.
    layout.bills = {
        {1, "010101001001", "", Cp("平整场地"), Cp("1.土壤类别：三类土\r\n2.弃土运距：场内平衡"), "", 512.6, "1", "010101001001"},
        {2, "", "01010012", Cp("人工场地平整"), std::nullopt, "", 300, "2", "01010012"},
        {3, "", "01010012", Cp("人工场地平整"), std::nullopt, "", 212.6, "1", "01010012"},
        {4, "010402001001", "", Cp("矩形柱"), Cp("1.混凝土强度等级：C30"), "", 12.6, "1", "010402001001"},
        {5, "", "01040018", Cp("现浇砼 矩形柱 C30"), std::nullopt, "A04B", 12.6, "1", "01040018"},
        {6, "", Cp("补1"), Cp("补充钢筋项"), std::nullopt, "", 3, "2", "B-001"},
    };
    // Scaffolding and formwork (rows 4, 5, 6 and 8) stand only in this list, not among the bills,
    // so an import by bill has nothing to put among the measures. 01110001 comes twice, on floors
    // 1 and 2, to be merged.
    layout.quotas = {
        {1, "01010012", Cp("人工场地平整"), "", std::nullopt, 300, "2"},
        {2, "01010012", Cp("人工场地平整"), "", std::nullopt, 212.6, "1"},
        {3, "01040018", Cp("现浇砼 矩形柱 C30"), "A04B", std::nullopt, 12.6, "1"},
        {4, "01090020", Cp("里脚手架"), "", std::nullopt, 612.5, "1"},
        {5, "01110001", Cp("矩形柱模板"), "", std::nullopt, 84.15, "1"},
        {6, "01110001", Cp("矩形柱模板"), "", std::nullopt, 84.15, "2"},
        {7, "02050200", Cp("内墙面乳胶漆"), "", std::nullopt, 418.2, "2"},
        {8, "02070001", Cp("装饰外脚手架"), "", std::nullopt, 1000, "1"},
        {9, Cp("补1"), Cp("补充钢筋项"), "", std::nullopt, 3, "2"},
    };
    return layout;
}

// Every test starts from its own folder with a fresh library and source, so one may damage either
// without touching the others. Within a test the runs share them, which is why each run uses a
// project number of its own.
class LegacyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        test::CopySampleLegacyLibrary(dir.path());
        test::WriteSourceFile(dir / "source.tdb", HandCheckedProject());
    }
    test::CliRun Import(const std::string& number, const std::string& basis) {
        std::vector<std::string> args = test::ImportArgs(dir.path(), dir / "source.tdb", number, basis);
        args.insert(args.end(), {"--rule-set", "建筑2005"});
        return test::RunCli(args);
    }
    fs::path Project(const std::string& number) { return dir / "projects" / number; }
    Rows Table(const std::string& number, const std::string& table) { return test::ReadTable(Project(number), table, kFields); }
    // pxlib reads each table of the project as our engine does.
    void ExpectPxlibReadsTheSame(const std::string& number) {
        // GTEST_SKIP returns from this helper alone and marks the whole test as skipped; the test
        // body would go on. The tests therefore call it last, once their own checks have run.
        if (!test::HavePxlib()) GTEST_SKIP() << "pxlib-dev is not installed: the tables are not read with pxlib";
        for (const char* table : {"001清单", "001措施"}) {
            test::ExpectSameDump(test::DumpWithEngine(Project(number), Cp(table)), *test::DumpWithPxlib(Project(number), Cp(table)),
                                 table);
        }
        // The library's own table is compared as well, so that the two readers are also held
        // against each other on a table the import did not create.
        test::ExpectSameDump(test::DumpWithEngine(dir / u8"定额_建筑2005", Cp("资源库")),
                             *test::DumpWithPxlib(dir / u8"定额_建筑2005", Cp("资源库")), "资源库");
    }
    test::TempDir dir;
};

TEST_F(LegacyEndToEnd, ByBillWritesItemsDescriptionsAndQuotas) {
    const auto run = Import("B1", "清单");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("说明: 工程导入完成!"), std::string::npos) << run.output;
    // The two rows of 01010012 become one, floor 1 before floor 2: 212.6 + 300 = 512.6 m2, which
    // is 5.126 in the quota's unit of 100m2. The supplementary quota appears under B-001 here, and
    // has no prices.
    EXPECT_EQ(Table("B1", "001清单"),
              (Rows{
                  Row("010101001001|平整场地|m2|512.6|1层¦512.6¦512.6⏎|∅|项", 7),
                  Row("∅|1.土壤类别：三类土|∅|∅|∅|∅|描述", 7),
                  Row("∅|2.弃土运距：场内平衡|∅|∅|∅|∅|描述", 7),
                  QuotaRow("01010012|人工场地平整|100m2|5.126|1层¦212.6¦212.6⏎2层¦300¦300⏎", kLevelling, kLevellingPrices),
                  Row("010402001001|矩形柱|m3|12.6|1层¦12.6¦12.6⏎|∅|项", 7),
                  Row("∅|1.混凝土强度等级：C30|∅|∅|∅|∅|描述", 7),
                  QuotaRow("01040018换|现浇砼 矩形柱 C30|10m3|1.26|1层¦12.6¦12.6⏎", kColumn, kColumnPrices),
                  Row("B-001|补充钢筋项|∅|3|2层¦3¦3⏎|∅|定额", 7),
              }));
    // No bill row is scaffolding or formwork, so the measures are the seeded rows and nothing
    // more.
    EXPECT_EQ(Table("B1", "001措施"), kSeeds);
    // Compared byte for byte, so the code page, the \r\n line ends, the order of the keys and the
    // empty 工程编号 all count.
    EXPECT_EQ(test::ReadFileBytes(Project("B1") / "000.GC"),
              Cp("[工程版本]\r\n工程版本=V2010\r\n[工程档案]\r\n工程号=B1\r\n工程编号=\r\n计价规范=广西2008清单计价规范\r\n"
                 "定额规则=建筑2005\r\n资源编码=2013编码\r\n计价方式=清单\r\n编制类别=预算\r\n"));
    ExpectPxlibReadsTheSame("B1");
}

TEST_F(LegacyEndToEnd, ByQuotaWritesDivisionsAndPlacesScaffoldingAndFormworkAmongTheMeasures) {
    const auto run = Import("Q1", "定额");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("说明: 工程导入完成!"), std::string::npos) << run.output;
    // Quotas stand under the division of their chapter. The supplementary one, which has no
    // chapter in the library, goes last under 补充分部 and keeps the number 补1, where the import by
    // bill shows B-001. The scaffolding and formwork quotas must not appear here at all.
    EXPECT_EQ(Table("Q1", "001清单"),
              (Rows{
                  Row("∅|A.1 土（石）方工程|∅|∅|∅|∅|部|机械大型土石方工程", 8),
                  QuotaRow("01010012|人工场地平整|100m2|5.126|1层¦212.6¦212.6⏎2层¦300¦300⏎", kLevelling, kLevellingPrices),
                  Row("∅|A.4 混凝土及钢筋混凝土工程|∅|∅|∅|∅|部|建筑工程", 8),
                  QuotaRow("01040018换|现浇砼 矩形柱 C30|10m3|1.26|1层¦12.6¦12.6⏎", kColumn, kColumnPrices),
                  Row("∅|B.5 油漆、涂料、裱糊工程|∅|∅|∅|∅|部|装饰装修工程", 8),
                  QuotaRow("02050200|内墙面乳胶漆|100m2|4.182|2层¦418.2¦418.2⏎", kPaint,
                           "674.55|306|368.55|0|306|368.55|0|85.68|10.12"),
                  Row("∅|补充分部|∅|∅|∅|∅|部", 7),
                  Row("补1|补充钢筋项|∅|3|2层¦3¦3⏎|∅|定额", 7),
              }));
    // Formwork after the first row naming 模板; scaffolding after the first naming 脚手架, the
    // decoration scaffolding (a division of its own, searched afresh) in front of the building's.
    Rows measures(kSeeds.begin(), kSeeds.begin() + 10);
    // Two floors of 84.15 m2 make 168.3 m2, or 1.683 in units of 100m2.
    measures.push_back(QuotaRow("01110001|矩形柱模板|100m2|1.683|1层¦84.15¦84.15⏎2层¦84.15¦84.15⏎", kColumnForms,
                                "1548.45|875.7|567.75|105|875.7|567.75|105|274.6|23.23"));
    measures.push_back(kSeeds[10]);
    measures.push_back(QuotaRow("02070001|装饰外脚手架|100m2|10|1层¦1000¦1000⏎", kOuterScaffold,
                                "325.08|210|92.58|22.5|210|92.58|22.5|65.1|4.88"));
    measures.push_back(QuotaRow("01090020|里脚手架|100m2|6.125|1层¦612.5¦612.5⏎", kInnerScaffold,
                                "206.37|172.8|26.07|7.5|172.8|26.07|7.5|50.48|3.1"));
    measures.push_back(kSeeds[11]);
    EXPECT_EQ(Table("Q1", "001措施"), measures);
    ExpectPxlibReadsTheSame("Q1");
}

TEST_F(LegacyEndToEnd, AFailedRunRemovesItsProjectAndShowsNoCompletion) {
    // A seed text that its field cannot take ends the preparation after the folder was made.
    const fs::path setup = dir / u8"定额_建筑2005" / "Setup.ini";
    // Kept so that it can be put back: with the bad seed still in place, the later runs would fail
    // for that reason and not for the one under test.
    const std::string goodSetup = test::ReadFileBytes(setup);
    test::WriteFileBytes(setup, Cp("[001措施_自动写入内容]\r\n1=编号=1;名称=措施;工程量=一项\r\n"));
    auto run = Import("F1", "清单");
    EXPECT_EQ(run.status, 1) << run.output;
    // The message has to name the table, the field and the value, enough to find the bad line in
    // Setup.ini.
    for (const char* part : {"001措施.DB", "工程量", "一项"}) EXPECT_NE(run.output.find(part), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("工程导入完成"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(Project("F1")));
    test::WriteFileBytes(setup, goodSetup);

    // A source without the column 编号, which a quota missing from 定额库 needs: refused before the
    // source or the project is written.
    test::SourceFileLayout layout = HandCheckedProject();
    layout.withCodeColumn = false;
    test::WriteSourceFile(dir / "source.tdb", layout);
    // Read after the file without the column is written, so the comparison below shows whether the
    // refused run itself changed anything.
    const std::string source = test::ReadFileBytes(dir / "source.tdb");
    run = Import("F2", "清单");
    EXPECT_EQ(run.status, 1) << run.output;
    for (const std::string& part : std::vector<std::string>{"编号", (dir / "source.tdb").string()}) {
        EXPECT_NE(run.output.find(part), std::string::npos) << run.output;
    }
    EXPECT_FALSE(fs::exists(Project("F2")));
    EXPECT_EQ(test::ReadFileBytes(dir / "source.tdb"), source);

    // Only 导入到算式工程量: the project is made, nothing imported, no completion message.
    run = test::RunCli([&] {
        // The source still lacks 编号 from the step before. With --no-items the run ends with status
        // 0 all the same.
        auto args = test::ImportArgs(dir.path(), dir / "source.tdb", "F3", "清单");
        args.insert(args.end(), {"--rule-set", "建筑2005", "--no-items", "--formulas"});
        return args;
    }());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("工程导入完成"), std::string::npos) << run.output;
    EXPECT_TRUE(Table("F3", "001清单").empty());
    // The measures are seeded when the project is prepared, so they are there although no item was
    // imported.
    EXPECT_EQ(Table("F3", "001措施"), kSeeds);
}

// The bundled sample of this rule set: every quota is in the sample library, each opens its
// chapter's division, both mixes are converted, and scaffolding and formwork go among the measures.
TEST_F(LegacyEndToEnd, TheBundledSampleFindsEveryQuotaItsDivisionAndItsMeasuresHeading) {
    // A successful import writes to its source file, so the run gets a copy and the bundled sample
    // stays as built.
    fs::copy_file(fs::path(P2Q_BINARY_DIR) / "sample" / u8"办公楼_2005.tdb", dir / "sample.tdb");
    auto args = test::ImportArgs(dir.path(), dir / "sample.tdb", "S1", "定额");
    args.insert(args.end(), {"--rule-set", "建筑2005"});
    const auto run = test::RunCli(args);
    ASSERT_EQ(run.status, 0) << run.output;
    // These counts tie in with the tables below: four quotas under the two measures headings, and
    // two rows whose number ends in 换.
    for (const char* part : {"措施表写入 4 条定额", "定额库中没有的定额: 0", "换算配合比的定额: 2"}) {
        EXPECT_NE(run.output.find(part), std::string::npos) << run.output;
    }
    const Rows bill = test::ReadTable(Project("S1"), "001清单", {"编号", "标志"});
    EXPECT_EQ(bill, (Rows{"∅|部", "01010004|定额", "01010012|定额", "∅|部", "01030001换|定额", "∅|部", "01040018换|定额",
                          "01040031|定额", "01040033|定额", "∅|部", "02050200|定额", "02050230|定额"}));
    const Rows measures = test::ReadTable(Project("S1"), "001措施", {"编号"});
    // Gives the two rows that follow a heading, or none if the heading is missing, so that a lost
    // heading fails the comparison. A third quota under a heading would not show here, but it
    // would alter the count of 4 checked above.
    const auto after = [&measures](const std::string& heading) {
        const auto it = std::find(measures.begin(), measures.end(), heading);
        return it == measures.end() ? Rows{} : Rows(it + 1, std::min(it + 3, measures.end()));
    };
    EXPECT_EQ(after("2.1"), (Rows{"01110001", "01110050"}));  // 混凝土、钢筋混凝土模板及支架
    EXPECT_EQ(after("2.2"), (Rows{"01090001", "01090020"}));  // 脚手架
}

}  // namespace
}  // namespace p2q
