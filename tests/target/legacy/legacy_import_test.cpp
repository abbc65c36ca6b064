// The legacy imports by bill and by quota on a small library: the rows of 001清单 and 001措施 in
// order with their fields, divisions and the placement of scaffolding and formwork among the
// measures, and the columns checked before anything is written.

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/paradox/px_table.h"
#include "platform/text/codepage.h"
#include "source/source_connection.h"
#include "source/source_query.h"
#include "target/legacy/legacy_import_by_bill.h"
#include "target/legacy/legacy_import_by_quota.h"
#include "target/legacy/legacy_libraries.h"
#include "target/legacy/legacy_mix_coding.h"
#include "tests/support/source_builder.h"
#include "tests/target/legacy/legacy_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using test::Cp;
using test::Sys;
using Rows = std::vector<std::string>;

const std::vector<std::string> kRowFields = {"编号", "名称", "单位", "工程量", "算式工程量", "标志", "取费信息"};

class LegacyImport : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeLegacyLibrary(dir / "lib", test::SmallLibrary());
        PrepareLegacyResources(Sys(dir / "lib"));
        fs::create_directories(dir / "project");
        test::MakeTable(dir / "project", "001清单", {test::BillTemplateFields(), {}});
        test::MakeTable(dir / "project", "001措施", {test::BillTemplateFields(), measures});
    }
    ImportResult ByBill(const test::SourceFileLayout& layout) {
        test::WriteSourceFile(dir / "source.tdb", layout);
        SourceConnection connection;
        connection.SetFile(Sys(dir / "source.tdb"));
        SourceQuery groups(connection, "QueryQdGcl");
        LegacyLibrariesAhead libraries(Sys(dir / "lib"), true);
        ParadoxTable bill = ParadoxTable::Open(Sys(dir / "project"), Cp("001清单"));
        Ui ui = recorder.ui();
        const ImportResult counts = ImportLegacyByBill(bill, libraries, groups, ui);
        connection.FinishWriteBacks();
        return counts;
    }
    ImportResult ByQuota(const test::SourceFileLayout& layout) {
        test::WriteSourceFile(dir / "source.tdb", layout);
        SourceConnection connection;
        connection.SetFile(Sys(dir / "source.tdb"));
        SourceQuery quotas(connection, "QueryDeGcl");
        LegacyLibrariesAhead libraries(Sys(dir / "lib"), false);
        ParadoxTable bill = ParadoxTable::Open(Sys(dir / "project"), Cp("001清单"));
        ParadoxTable measuresTable = ParadoxTable::Open(Sys(dir / "project"), Cp("001措施"));
        Ui ui = recorder.ui();
        return ImportLegacyByQuota(bill, measuresTable, libraries, quotas, ui);
    }
    Rows Bill(const std::vector<std::string>& fields = kRowFields) { return test::ReadTable(dir / "project", "001清单", fields); }
    Rows Measures() { return test::ReadTable(dir / "project", "001措施", {"编号", "名称", "工程量", "标志"}); }

    test::TempDir dir;
    test::RecordingUi recorder;
    std::vector<std::vector<std::string>> measures = {
        {"1", "通用措施项目", "", "", "", "", "部"},
        {"2.1", "模板及支架", "", "", "", "", "项"},
        {"2.2", "脚手架", "", "", "", "", "项"},
        {"2.3", "垂直运输", "", "", "", "", "项"},
    };
};

test::SourceFileLayout BillSource() {
    test::SourceFileLayout layout;
    layout.bills = {
        {1, "", "01010012", Cp("先于清单的定额"), std::nullopt, "", 5, "1", "01010012"},  // gets an empty QDH: skipped
        {2, "010402001001", "", Cp("矩形柱"), Cp("1.混凝土种类：现浇\r\n\r\n   \n2.强度等级：C30"), "", 10, "1"},
        {3, "010402001001", "", Cp("矩形柱"), std::nullopt, "", 2.5, "2"},
        {4, "", "01040018", Cp("柱 C30"), std::nullopt, "A04B", 2.5, "1", "01040018"},
        {5, "", "01010012", Cp("场地平整"), std::nullopt, "", 250, "1", "01010012"},
        {6, "", Cp("补1 "), Cp("补充项"), std::nullopt, "", 3, "2", "B-001"},  // not in 定额库
        {7, "01010100", "", Cp("八位编码"), std::nullopt, "", 1, "1"},          // 8 bytes: not a bill code
        {8, "010101009001", "", Cp("其他土方"), std::nullopt, "", 7, "1"},      // not in 项目库
        {9, "020507001001", "", Cp("刷喷涂料"), std::nullopt, "", std::nullopt, "1"},
        {10, "", "02050200", Cp("乳胶漆"), std::nullopt, "", std::nullopt, "1", "02050200"},  // every XL absent
    };
    return layout;
}

TEST_F(LegacyImport, ByBillWritesItemsDescriptionsAndQuotasInOrder) {
    const ImportResult counts = ByBill(BillSource());
    EXPECT_EQ(Bill(), (Rows{
                          "010101009001|其他土方|∅|7|1层¦7¦7⏎|项|∅",
                          "010402001001|矩形柱|m3|12.5|1层¦10¦10⏎2层¦2.5¦2.5⏎|项|∅",
                          "∅|1.混凝土种类：现浇|∅|∅|∅|描述|∅",
                          "∅|2.强度等级：C30|∅|∅|∅|描述|∅",
                          "01010012|场地平整|100m2 |2.5|1层¦250¦250⏎|定额|∅",
                          "01040018换|柱 C30|10m3|0.25|1层¦2.5¦2.5⏎|定额|∅",
                          "B-001|补充项|∅|3|2层¦3¦3⏎|定额|∅",
                          "020507001001|刷喷涂料|m2|∅|1层¦¦⏎|项|∅",
                          "02050200|乳胶漆|100m2|∅|1层¦¦⏎|定额|∅",
                      }));
    EXPECT_EQ(Bill({"材料"})[5],
              "1¦00010001¦综合人工¦工日¦45¦62¦18.16¦¦乙供¦人工⏎"
              "1¦P050002¦现浇砼 GD40 C20 水泥32.5¦m3¦184.1¦231¦9.86¦¦乙供¦配比==1¦P050004¦现浇砼 GD40 C30 水泥42.5¦m3¦208.5¦258¦9.86¦¦乙供¦配比⏎"
              "==2¦04010001¦水泥 32.5¦kg¦0.28¦0.33¦375¦水泥¦乙供¦材料⏎"
              "2¦34110003¦电¦kW·h¦0.68¦0.75¦0.20¦¦乙供¦材料⏎"
              "1¦13050001¦内墙乳胶漆¦kg¦13¦16¦2¦¦乙供¦材料⏎"
              "1¦18010001¦排气扇¦台¦210¦245¦1¦¦乙供¦设备⏎");
    EXPECT_EQ(counts.billRows, 9);
    EXPECT_EQ(counts.quotasMissing, 1);
    EXPECT_EQ(counts.mixesReplaced, 1);
    // The fill pass's progress over the ten rows, then the groups'.
    EXPECT_EQ(recorder.progress.front(), "open 10");
    EXPECT_EQ(recorder.progress[11], "close");
    EXPECT_EQ(recorder.progress[12].rfind("open ", 0), 0u);
    EXPECT_EQ(recorder.progress.back(), "close");
    EXPECT_TRUE(recorder.messages.empty());
}

// A quota that comes again gets what its first row got, as stored; a conversion its own lines.
TEST_F(LegacyImport, ByBillAQuotaThatComesAgainGetsTheRowOfItsFirstComing) {
    test::SourceFileLayout layout;
    for (int bill = 0; bill < 3; ++bill) {
        const std::string code = "01040200100" + std::to_string(bill + 1);
        const int id = bill * 3;
        layout.bills.push_back({id + 1, code, "", Cp("矩形柱"), std::nullopt, "", 1, "1"});
        layout.bills.push_back({id + 2, "", "01040018", Cp("柱 C30"), std::nullopt, bill == 1 ? "A04B" : "", 2.5, "1", "01040018"});
        layout.bills.push_back({id + 3, "", "01010012", Cp("场地平整"), std::nullopt, "", 250.0 * (bill + 1), "1", "01010012"});
    }
    ByBill(layout);
    const Rows rows = Bill({"编号", "名称", "单位", "基价", "定额人工费", "定额材料费", "综合费", "附加费", "人工费", "材料", "附注信息"});
    ASSERT_EQ(rows.size(), 9u);
    // Each bill: its item row, then its quotas in code order.
    EXPECT_EQ(rows[1].rfind("01010012|", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("01040018|", 0), 0u) << rows[2];
    EXPECT_EQ(rows[5].rfind("01040018换|", 0), 0u) << rows[5];
    EXPECT_EQ(rows[8], rows[2]);
    EXPECT_EQ(rows[4], rows[1]);
    EXPECT_EQ(rows[7], rows[1]);
    EXPECT_EQ(rows[2].find("=="), std::string::npos);
    EXPECT_NE(rows[5].find("=="), std::string::npos);
    // What a row of each quota alone gets.
    for (const auto& [source, row] : {std::pair<std::size_t, std::size_t>{1, 2}, {2, 1}}) {
        fs::remove_all(dir / "project");
        SetUp();
        test::SourceFileLayout alone;
        alone.bills = {layout.bills[0], layout.bills[source]};
        ByBill(alone);
        EXPECT_EQ(Bill({"编号", "名称", "单位", "基价", "定额人工费", "定额材料费", "综合费", "附加费", "人工费", "材料", "附注信息"})[1],
                  rows[row]);
    }
}

TEST_F(LegacyImport, AnEmptyBillTableAppendsNothingAndStillShowsBothProgressWindows) {
    test::SourceFileLayout empty;
    ByBill(empty);
    EXPECT_TRUE(Bill().empty());
    EXPECT_EQ(recorder.progress, (Rows{"open 0", "close", "open 0", "close"}));
}

// A quota missing from 定额库 takes its code from the column 编号: a file without that column is
// refused before anything is written, when one of its quotas needs it.
TEST_F(LegacyImport, AMissingSourceColumnIsNamedBeforeAnythingIsWritten) {
    test::SourceFileLayout layout = BillSource();
    layout.withCodeColumn = false;
    try {
        ByBill(layout);
        FAIL() << "no error";
    } catch (const Error& error) {
        const std::string message = Utf8FromCp936(error.what());
        for (const std::string& part : std::vector<std::string>{"编号", "QDGCLJK", (dir / "source.tdb").string()}) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
    }
    EXPECT_TRUE(Bill().empty());
    // Without the quota that needs it, the same file imports.
    layout.bills.erase(layout.bills.begin() + 5);
    ByBill(layout);
    EXPECT_EQ(Bill().size(), 8u);

    // By quota: a source without DEGCLJK.
    test::SourceFileLayout noQuotas;
    noQuotas.withQuotaTable = false;
    EXPECT_THROW(ByQuota(noQuotas), Error);
}

test::QuotaSourceRow Quota(int id, const char* code, const char* name, double xl, const char* floor = "1",
                          const char* conversion = "") {
    return {id, Cp(code), Cp(name), Cp(conversion), std::nullopt, xl, floor};
}

TEST_F(LegacyImport, ByQuotaOpensDivisionsAndPlacesScaffoldingAndFormworkAfterTheirHeadings) {
    test::SourceFileLayout layout;
    layout.quotas = {
        Quota(1, "0301001", "补充定额", 4),
        Quota(2, "01090001", "外架C", 30),
        Quota(3, "01010012", "场地平整", 200, "2"),
        Quota(4, "01010012", "场地平整", 50, "1"),
        Quota(5, "02070001", "装饰外架", 40),
        Quota(6, "01090001", "外架A", 10),
        Quota(7, "0104999 ", "补充柱", 3),  // not in 定额库: its code as read, its quantity unscaled
        Quota(8, "01110001", "柱模板", 100),
        Quota(9, "01090001", "外架B", 20),
        Quota(10, "02050200", "乳胶漆", 100),
        Quota(11, "", "无编号", 1),
        Quota(12, "01040018", "柱 C30", 5, "1", "A04B"),
    };
    const ImportResult counts = ByQuota(layout);
    EXPECT_EQ(Bill(), (Rows{
                          "∅|A.1 土（石）方工程|∅|∅|∅|部|机械大型土石方工程",
                          "01010012|场地平整|100m2 |2.5|1层¦50¦50⏎2层¦200¦200⏎|定额|∅",
                          "∅|A.4 混凝土及钢筋混凝土工程|∅|∅|∅|部|建筑工程",
                          "01040018换|柱 C30|10m3|0.5|1层¦5¦5⏎|定额|∅",
                          // its detail rows are looked for by the trimmed code: those of "0104999 " are not found
                          "0104999 |补充柱|∅|3|∅|定额|∅",
                          // after the measures, the next quota of the bill table opens a division
                          "∅|B.5 油漆、涂料、裱糊工程|∅|∅|∅|部|装饰装修工程",
                          "02050200|乳胶漆|100m2|1|1层¦100¦100⏎|定额|∅",
                          "∅|补充分部|∅|∅|∅|部|∅",
                          "0301001|补充定额|∅|4|1层¦4¦4⏎|定额|∅",
                      }));
    // Scaffolding after the first row naming 脚手架, in import order; formwork after 模板; the
    // decoration scaffolding, a division of its own, searched afresh and put first.
    EXPECT_EQ(Measures(), (Rows{"1|通用措施项目|∅|部", "2.1|模板及支架|∅|项", "01110001|柱模板|1|定额", "2.2|脚手架|∅|项",
                                "02070001|装饰外架|0.4|定额", "01090001|外架A|0.1|定额", "01090001|外架B|0.2|定额",
                                "01090001|外架C|0.3|定额", "2.3|垂直运输|∅|项"}));
    EXPECT_EQ(counts.measureRows, 5);
    EXPECT_EQ(counts.billRows, 9);
    EXPECT_EQ(counts.quotasMissing, 2);
}

// Without a heading row, or in an empty measures table, the quotas go to its end.
TEST_F(LegacyImport, ScaffoldingWithoutAHeadingGoesToTheEndOfTheMeasures) {
    test::SourceFileLayout layout;
    layout.quotas = {Quota(1, "01090001", "外架A", 10), Quota(2, "01090001", "外架B", 20)};
    for (const auto& rows : {std::vector<std::vector<std::string>>{}, {{"1", "通用措施项目"}, {"2", "其他"}}}) {
        SCOPED_TRACE(rows.size());
        test::MakeTable(dir / "project", "001清单", {test::BillTemplateFields(), {}});
        test::MakeTable(dir / "project", "001措施", {test::BillTemplateFields(), rows});
        ByQuota(layout);
        Rows expected;
        for (const auto& row : rows) expected.push_back(row[0] + "|" + row[1] + "|∅|∅");
        expected.push_back("01090001|外架A|0.1|定额");
        expected.push_back("01090001|外架B|0.2|定额");
        EXPECT_EQ(Measures(), expected);
        EXPECT_TRUE(Bill().empty());
    }
}

TEST(LegacyDivisions, AreFoundByTheCodesFirstFourBytes) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"01010001", "A.1 土（石）方工程", "机械大型土石方工程"}, {"0109", "A.9 建筑工程脚手架工程", "建筑工程"},
        {"0207x", "B.7 装修脚手架工程", "装饰装修工程"},     {"0210", "B.10 成品保护工程", "装饰装修工程"},
        {"0301001", "补充分部", ""},                         {"010", "补充分部", ""},
        {"A1-1", "补充分部", ""},
    };
    for (const auto& [code, name, fee] : cases) {
        const Division division = FindLegacyDivision(code);
        EXPECT_EQ(Utf8FromCp936(division.name), name) << code;
        EXPECT_EQ(Utf8FromCp936(division.feeClass), fee) << code;
    }
}

}  // namespace
}  // namespace p2q
