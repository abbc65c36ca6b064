// The import's edge cases and failures through pkpm2quelo-cli.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/text/codepage.h"
#include "tests/e2e/cli_support.h"
#include "tests/support/source_builder.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

std::string Cp(const char* utf8) { return Cp936FromUtf8(utf8); }

// Gives each test its own directory and a library copy it may damage. Tests build a source, run
// the import and read the tables back through Bill and Measures; `number` must match between the
// run and the reads.
class ImportCases : public ::testing::Test {
protected:
    void SetUp() override { library_ = test::CopySampleRuleLibrary(dir_.path()); }
    // Imports `quotas` (DEGCLJK rows) by quota into project `number`.
    test::CliRun ImportQuotas(const std::vector<test::QuotaSourceRow>& quotas, const std::string& number = "P") {
        // Only the quotas are set; everything else keeps the defaults of the layout. The file
        // source.tdb is overwritten, so a test may call this repeatedly, but each successful
        // import needs a new project number.
        test::SourceFileLayout layout;
        layout.quotas = quotas;
        test::WriteSourceFile(dir_ / "source.tdb", layout);
        return test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", number, "定额"));
    }
    Rows Bill(const std::vector<std::string>& columns, const std::string& number = "P") {
        return test::ReadRows(dir_ / "projects" / number / u8"工程库.DB", "清单表", columns);
    }
    Rows Measures(const std::vector<std::string>& columns, const std::string& number = "P") {
        return test::ReadRows(dir_ / "projects" / number / u8"工程库.DB", "措施表", columns);
    }
    // Replaces the whole Setup.ini, so sections not given in `utf8` are gone for that run. The
    // text is converted because the file is kept in code page 936.
    void WriteSetup(const std::string& utf8) { test::WriteFileBytes(library_ / "Setup.ini", Cp936FromUtf8(utf8)); }

    test::TempDir dir_;
    fs::path library_;
};

// Uses an anchor with a two-digit Sort that is far from the sample library's own position, so an
// import relying on fixed row numbers would fail here.
TEST_F(ImportCases, QuotasGoInFrontOfAnAnchorAtSortForty) {
    std::string setup = "[措施表_自动写入内容]\r\n";
    // Each line has the form "5=编号=M5;Mark=部": the row number, then the fields parted by
    // semicolons. These 39 fillers push the anchor 011702 to Sort 40.
    for (int i = 1; i <= 39; ++i) setup += std::to_string(i) + "=编号=M" + std::to_string(i) + ";Mark=部\r\n";
    setup += "40=编号=011702;名称=混凝土模板及支架（撑）;Mark=部\r\n41=编号=011703;名称=垂直运输;Mark=部\r\n";
    WriteSetup(setup);
    const auto run = ImportQuotas({{1, "A15-1", Cp("外脚手架"), "", std::nullopt, 100, "1"},
                                   {2, "A15-20", Cp("里脚手架"), "", std::nullopt, 50, "1"},
                                   {3, "A16-1", Cp("垂直运输"), "", std::nullopt, 300, "1"}});
    ASSERT_EQ(run.status, 0) << run.output;
    const Rows measures = Measures({"Sort", "编号"});
    // 39 fillers, 2 anchors and the 2 scaffolding quotas make 43. A16-1 is not among them; it goes
    // to the bill table.
    ASSERT_EQ(measures.size(), 43u);
    // Offset 38 is the row with Sort 39, the last filler. Both A15 quotas take 40 and 41 in their
    // own order, and the anchors move from 40 and 41 to 42 and 43.
    EXPECT_EQ(Rows(measures.begin() + 38, measures.end()),
              (Rows{"39|M39", "40|A15-1", "41|A15-20", "42|011702", "43|011703"}));
    // The bill table's numbering does not move for measures rows; after them a new division opens.
    EXPECT_EQ(Bill({"Sort", "编号", "名称", "Mark"}),
              (Rows{"1|∅|A.16 垂直运输工程|部", "2|A16-1|垂直运输|定额"}));
}

// Rows merge only when code, name and conversion all agree. Here rows 1 and 4 do: 10 + 5 = 15, or
// 1.5 in the unit 10m3, with one layer entry each. Row 2 differs by its conversion and gets the
// suffix 换; row 3 differs by its name.
TEST_F(ImportCases, TheSameCodeWithAnotherNameOrConversionIsAnotherRow) {
    const auto run = ImportQuotas({{1, "A4-18", Cp("矩形柱"), "", std::nullopt, 10, "1"},
                                   {2, "A4-18", Cp("矩形柱"), "A04B", std::nullopt, 20, "2"},
                                   {3, "A4-18", Cp("构造柱"), "", std::nullopt, 30, "1"},
                                   {4, "A4-18", Cp("矩形柱"), "", std::nullopt, 5, "2"}});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Bill({"Sort", "编号", "名称", "工程量", "算式工程量"}),
              (Rows{"1|∅|A.4 混凝土及钢筋混凝土工程|∅|∅",
                    "2|A4-18|构造柱|3|1层¦30¦30⏎",
                    "3|A4-18|矩形柱|1.5|1层¦10¦10⏎2层¦5¦5⏎",
                    "4|A4-18换|矩形柱|2|2层¦20¦20⏎"}));
    // The replaced concrete is glued to its replacement, whose components follow.
    const std::string materials = Bill({"材料"})[3];
    // Only fragments are matched, because the point is how records join. No "⏎" stands between 配比
    // and "==1", so the replaced concrete and its replacement form one record.
    EXPECT_NE(materials.find("¦80210011¦现浇砼 碎石GD20 C20 水泥32.5 中砂¦m3¦238.40¦298.00¦9.86¦¦乙供¦配比==1¦80210013¦"),
              std::string::npos)
        << materials;
    // A component starts a record of its own after "⏎", and its leading "==" marks it as part of
    // the replacement.
    EXPECT_NE(materials.find("⏎==2¦04010002¦水泥 42.5¦"), std::string::npos) << materials;
}

// The same 250 is given to every quota, and the number at the front of the unit divides it: 250 /
// 100 = 2.5 for 100m2 and 250 / 10000 = 0.025 for 10000m2. Units without a number, and the code
// whose unit is NULL, keep 250.
TEST_F(ImportCases, QuantitiesAreScaledByTheUnitOfTheQuota) {
    struct Case {
        const char* code;
        const char* unit;
        const char* quantity;
    } cases[] = {
        {"A1-12", "100m2", "2.5"}, {"A4-18", "10m3", "25"},  {"A1-9", "1000m3", "0.25"}, {"A1-13", "10000m2", "0.025"},
        {"A3-50", "m3", "250"},    {"A4-33", "t", "250"},    {"A12-1", "樘", "250"},     {"A99-1", "∅", "250"},
    };
    std::vector<test::QuotaSourceRow> rows;
    int id = 0;
    for (const auto& c : cases) rows.push_back({++id, c.code, "x", "", std::nullopt, 250, "1"});
    const auto run = ImportQuotas(rows);
    ASSERT_EQ(run.status, 0) << run.output;
    Rows quotas;
    for (const auto& row : Bill({"编号", "单位", "工程量", "Mark"})) {
        // Division rows carry the mark 部 and are skipped. The suffix length is taken from a
        // std::string because it counts UTF-8 bytes: 7 here, not 3 characters.
        if (row.ends_with("|定额")) quotas.push_back(row.substr(0, row.size() - std::string("|定额").size()));
    }
    Rows expected;
    for (const auto& c : cases) expected.push_back(std::string(c.code) + "|" + c.unit + "|" + c.quantity);
    // The import orders rows by division and the case table does not, so both sides are sorted
    // before the comparison.
    std::sort(quotas.begin(), quotas.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(quotas, expected);
}

// Each case breaks one thing and expects its own exit status: 2 for a library that is missing a
// file or cannot be opened, 1 for an anchor found missing when the scaffolding quota needs its
// place.
TEST_F(ImportCases, FailuresLeaveNoProjectFolderAndTellWhy) {
    const std::vector<test::QuotaSourceRow> scaffolding = {{1, "A15-1", "x", "", std::nullopt, 1, "1"}};
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int status;
        const char* message;
    } cases[] = {
        {"a missing anchor row", [&] { WriteSetup("[措施表_自动写入内容]\r\n1=编号=0117;Mark=部\r\n"); }, 1, "措施表缺少分部"},
        {"an unreadable rule library", [&] { test::WriteFileBytes(library_ / u8"建筑2013.DB", std::string(4096, 'x')); },
         2, "无法打开"},
        {"a missing rule library file", [&] { fs::remove(library_ / "Setup.ini"); }, 2, "缺少： "},
    };
    for (const auto& c : cases) {
        // Undoes the damage of the previous case, overwriting changed files and restoring the
        // deleted one. Without it a later case could fail for an earlier reason.
        library_ = test::CopySampleRuleLibrary(dir_.path());
        c.prepare();
        // All cases share the project number F. That works only while no run leaves a folder
        // behind, since an existing folder would be refused with another message.
        const auto run = ImportQuotas(scaffolding, "F");
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_EQ(run.output.find("工程导入完成"), std::string::npos) << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "projects" / "F")) << c.what;
    }

    // The last case removed Setup.ini; it has to be back so that the missing quota table is the
    // only fault left.
    library_ = test::CopySampleRuleLibrary(dir_.path());
    test::SourceFileLayout noTables;
    // The source is written without DEGCLJK, and the message must name that table.
    noTables.withQuotaTable = false;
    test::WriteSourceFile(dir_ / "bills-only.tdb", noTables);
    const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "bills-only.tdb", "F", "定额"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("DEGCLJK"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "projects" / "F"));
}

// The order keys are computed and written into a copy of the source, but an import that stops
// puts none of them into the file, and leaves no copy beside it.
TEST_F(ImportCases, AnImportThatStopsLeavesTheSourceAsItWas) {
    // Leaves out the anchor that A15-1 needs, so the import stops on its measures row.
    WriteSetup("[措施表_自动写入内容]\r\n1=编号=0117;Mark=部\r\n");
    test::SourceFileLayout layout;
    layout.quotas = {{1, "A4-18", "x", "", std::nullopt, 1, "1"}, {2, "A15-1", "y", "", std::nullopt, 1, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    const std::string before = test::ReadFileBytes(dir_ / "source.tdb");
    const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "P", "定额"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "projects" / "P"));
    // Compares whole file contents, so even a single key written into the source would be noticed.
    EXPECT_EQ(test::ReadFileBytes(dir_ / "source.tdb"), before);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        // Looks for ".p2q-", the mark in the name of a working copy, among the entries beside the
        // source.
        EXPECT_EQ(entry.path().string().find(".p2q-"), std::string::npos) << entry.path();
    }
}

// A source with a zeroed page (as a disk fault leaves it) in the middle of DEGCLJK's data: the
// import fails with a message naming the file and the table, and leaves nothing behind.
TEST_F(ImportCases, ASourceWithAZeroedDataPageIsRefusedWholeAndLeavesNothing) {
    test::SourceFileLayout layout;
    // 600 rows spread the table over several data pages, so that one in the middle can be damaged.
    for (int i = 0; i < 600; ++i) layout.quotas.push_back({i + 1, "A4-18", "x", "", std::nullopt, 1.0 + i, "1"});
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    std::string bytes = test::ReadFileBytes(dir_ / "source.tdb");
    // The data pages (type 1) by the definition page that owns them: the table with the most is DEGCLJK.
    constexpr std::size_t kPage = 4096;
    std::map<std::uint32_t, std::vector<std::size_t>> pagesOf;
    // Starts at page 1, as page 0 is the file header and not a data page.
    for (std::size_t p = 1; p * kPage < bytes.size(); ++p) {
        if (bytes[p * kPage] != 1) continue;
        std::uint32_t owner = 0;
        // Reads the four-byte owner at offset 4, stored low byte first, by going from the highest
        // byte down: 2A 01 00 00 gives 0x12A, that is 298. The cast to unsigned char keeps bytes
        // above 0x7F from being sign-extended.
        for (int i = 3; i >= 0; --i) owner = owner << 8 | static_cast<unsigned char>(bytes[p * kPage + 4 + i]);
        pagesOf[owner].push_back(p);
    }
    const auto most = std::max_element(pagesOf.begin(), pagesOf.end(),
                                       [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    // With at least three pages the middle index is neither the first nor the last: for 3 pages it
    // is 1.
    ASSERT_GE(most->second.size(), 3u);
    const std::size_t zeroed = most->second[most->second.size() / 2];
    // The page's type byte is wiped too, so it no longer looks like a data page, while the file
    // keeps its length.
    std::fill(bytes.begin() + static_cast<long>(zeroed * kPage), bytes.begin() + static_cast<long>((zeroed + 1) * kPage), '\0');
    test::WriteFileBytes(dir_ / "source.tdb", bytes);

    const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "Z", "定额"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("DEGCLJK"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find((dir_ / "source.tdb").string()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("或文件已损坏"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("工程导入完成"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "projects" / "Z"));
    // `bytes` is the damaged content, so this shows that the import neither repaired nor rewrote
    // the file.
    EXPECT_EQ(test::ReadFileBytes(dir_ / "source.tdb"), bytes);
}

TEST_F(ImportCases, ASourceThatCannotBeWrittenDoesNotStopTheImport) {
    test::SourceFileLayout layout;
    // A key such as 010012, which A1-12 gets, has six characters and cannot fit into four.
    layout.markLength = 4;  // the order keys do not fit: the file cannot take them
    layout.quotas = {{1, "A4-33", "x", "", std::nullopt, 2, "1"}, {2, "A1-12", "y", "", std::nullopt, 100, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    const std::string before = test::ReadFileBytes(dir_ / "source.tdb");
    const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "W", "定额"));
    // Failing to store the keys is only a warning: the run still succeeds and says that the source
    // was not modified.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("源文件未被修改"), std::string::npos) << run.output;
    // The file and the table are named apart.
    EXPECT_NE(run.output.find((dir_ / "source.tdb").string() + ": table \"DEGCLJK\""), std::string::npos) << run.output;
    EXPECT_EQ(test::ReadFileBytes(dir_ / "source.tdb"), before);
    // The groups still come in order of the keys the import computed.
    EXPECT_EQ(Bill({"编号"}, "W"), (Rows{"∅", "A1-12", "∅", "A4-33"}));
}

// Makes the import fail after it has begun writing rows, by planting a trigger in the library's
// 工程库.DB. The new project's database carries the trigger along, and raise(abort) then fails the
// matching statement. The second case fires on update, so item rows are inserted first and filled
// in afterwards.
TEST_F(ImportCases, FailuresInsideTheImportCommitNothing) {
    struct Case {
        const char* what;
        const char* trigger;  // makes one kind of write of the project database fail
        const char* message;
    } cases[] = {
        {"a description row cannot be written",
         "create trigger t before insert on 清单表 when new.Mark='描述' begin select raise(abort,'no'); end", "无法写入描述"},
        {"an item row cannot be filled from 项目库",
         "create trigger t before update on 清单表 when new.Mark='项' begin select raise(abort,'no'); end", "无法读取项目库"},
    };
    test::SourceFileLayout layout;
    layout.bills = {{1, "010101001001", "", "x", Cp("1.土壤类别：三类土\r\n2.弃土运距：场内"), "", 10, "1"},
                  {2, "", "A1-12", "y", std::nullopt, "", 10, "1", "A1-12"},
                  {3, "010101003001", "", "z", std::nullopt, "", 5, "1"},
                  {4, "", "A1-4", "w", std::nullopt, "", 5, "1", "A1-4"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    for (const auto& c : cases) {
        // Brings back a 工程库.DB without a trigger. Both cases name theirs t, so creating the second
        // one on the same file would fail.
        library_ = test::CopySampleRuleLibrary(dir_.path());
        test::ExecSql(library_ / u8"工程库.DB", c.trigger);
        const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "D", "清单"));
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_EQ(run.output.find("工程导入完成"), std::string::npos) << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "projects" / "D")) << c.what;
    }
}

TEST_F(ImportCases, AGroupWithoutQuantitiesGetsAnEmptyQuantity) {
    test::SourceFileLayout layout;
    layout.bills = {{1, "010101001001", "", "x", std::nullopt, "", std::nullopt, "1"},
                  {2, "", "A1-12", "y", std::nullopt, "", std::nullopt, "1", "A1-12"}};
    layout.quotas = {{1, "A1-12", "y", "", std::nullopt, std::nullopt, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    ASSERT_EQ(test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "B", "清单")).status, 0);
    // The quantity is empty text, not NULL, so it reads as nothing between the bars instead of
    // "∅". The layer entry is still written, with both of its values empty.
    EXPECT_EQ(Bill({"编号", "工程量", "算式工程量"}, "B"), (Rows{"010101001001||1层¦¦⏎", "A1-12||1层¦¦⏎"}));
    ASSERT_EQ(test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "Q", "定额")).status, 0);
    // The division row in front has a NULL quantity, the quota row an empty one; the two forms
    // must not be mixed up.
    EXPECT_EQ(Bill({"编号", "工程量"}, "Q"), (Rows{"∅|∅", "A1-12|"}));
}

TEST_F(ImportCases, ColumnNamesIgnoreLetterCaseAndTheFillPassFollowsIdOrder) {
    test::SourceFileLayout layout;
    // Writes the source with upper-case names, so a lookup that compares letter case would not
    // find its columns.
    layout.upperCaseNames = true;
    // Stored out of id order: the quota row (id 2) before its bill row (id 1).
    layout.bills = {{2, "", "A1-12", "y", std::nullopt, "", 10, "1", "A1-12"},
                  {1, "010101001001", "", "x", std::nullopt, "", 10, "1"}};
    layout.quotas = {{1, "A1-12", "y", "", std::nullopt, 10, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    ASSERT_EQ(test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "B", "清单")).status, 0);
    // Had stored order been followed, the quota would come before any bill item and be dropped, as
    // the first row of the hand-checked project is.
    EXPECT_EQ(Bill({"Sort", "编号"}, "B"), (Rows{"1|010101001001", "2|A1-12"}));
    const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "Q", "定额"));
    ASSERT_EQ(run.status, 0) << run.output;
    // The stored key is checked only where an export of the table can be had; otherwise the test
    // ends with the checks above.
    if (const auto exported = test::MdbExport(dir_ / "source.tdb", "DEGCLJK")) {
        // A1-12 must have got the key 010012 in the source, written under the upper-case column
        // names.
        EXPECT_NE(exported->find("\"010012\""), std::string::npos) << *exported;
    }
}

// Checked before the write-backs are computed: the source stays byte for byte as it was.
TEST_F(ImportCases, QuantitiesThatAreNotNumbersEndTheImportWithAnError) {
    test::SourceFileLayout layout;
    // Stores the quantities as text, so even the plain value 10 must be refused, by a message
    // naming the column XL and its table.
    layout.textQuantities = true;
    layout.bills = {{1, "010101001001", "", "x", std::nullopt, "", 10, "1"}, {2, "", "A1-12", "y", std::nullopt, "", 10, "1"}};
    layout.quotas = {{1, "A1-12", "y", "", std::nullopt, 10, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    const std::string before = test::ReadFileBytes(dir_ / "source.tdb");
    // Each basis reads its own table, so the table expected in the message changes with it. Both
    // runs use the number T, which the first one must not leave behind as a folder.
    for (const auto& [basis, table] : {std::pair{"定额", "DEGCLJK"}, std::pair{"清单", "QDGCLJK"}}) {
        const auto run = test::RunCli(test::ImportArgs(dir_.path(), dir_ / "source.tdb", "T", basis));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("XL"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(table), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(dir_ / "projects" / "T"));
        EXPECT_EQ(test::ReadFileBytes(dir_ / "source.tdb"), before) << basis;
    }
}

TEST_F(ImportCases, AnExistingProjectFolderIsRefusedAndLeftAlone) {
    fs::create_directories(dir_ / "projects" / "P");
    // This file stands for a user's data: it shows that the refused run neither cleared nor
    // replaced the folder.
    test::WriteFileBytes(dir_ / "projects" / "P" / "keep.txt", "mine");
    const auto run = ImportQuotas({{1, "A1-12", "x", "", std::nullopt, 1, "1"}});
    // Status 2, as for the other inputs refused before an import starts, not the 1 of an import
    // that fails on its way.
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("已经存在"), std::string::npos) << run.output;
    EXPECT_EQ(test::ReadFileBytes(dir_ / "projects" / "P" / "keep.txt"), "mine");
}

TEST_F(ImportCases, WithoutImportIntoTheItemsOnlyTheProjectIsCreated) {
    test::SourceFileLayout layout;
    layout.quotas = {{1, "A1-12", "x", "", std::nullopt, 1, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    auto args = test::ImportArgs(dir_.path(), dir_ / "source.tdb", "N", "定额");
    // With this option the run creates the project but reads no quotas into it, so the completion
    // message must be absent although the status is 0.
    args.push_back("--no-items");
    const auto run = test::RunCli(args);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("工程导入完成"), std::string::npos) << run.output;
    // ReadRows throws when the database does not exist, so an empty result here also shows that
    // the project was created.
    EXPECT_TRUE(Bill({"Sort"}, "N").empty());
    // The 12 measures rows come from the library's setup, not from the source, and are therefore
    // written even without items.
    EXPECT_EQ(Measures({"Sort"}, "N").size(), 12u);
}

// Every file and folder below `root`, with the bytes of each file.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Folders get a marker in place of bytes, so that a newly created empty folder also makes
        // two trees differ. The map sorts by path, which makes the order of directory iteration
        // irrelevant.
        tree[entry.path().string()] = entry.is_regular_file() ? test::ReadFileBytes(entry.path()) : "<folder>";
    }
    return tree;
}

TEST_F(ImportCases, UnusableSavePathsAndProjectNumbersAreRefusedBeforeAnythingIsCreated) {
    test::SourceFileLayout layout;
    layout.quotas = {{1, "A1-12", "x", "", std::nullopt, 1, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    // The save path must exist here, so that in the later cases the project number is the only
    // fault.
    fs::create_directories(dir_ / "projects");
    // An existing path that is not a folder must be refused like a missing one.
    test::WriteFileBytes(dir_ / "a-file", "x");
    struct Case {
        std::string savePath, number, message;
    };
    const std::string badNumber = "不能用作工程文件夹名";
    // The first three cases spoil the save path, the rest the number: empty, climbing out of the
    // save path, containing either kind of slash, starting with a drive, or using a character that
    // Windows file names do not allow.
    const Case cases[] = {
        {"", "A001", "请选择清单工程保存路径!"},
        {(dir_ / "missing").string(), "A001", "请选择清单工程保存路径!"},
        {(dir_ / "a-file").string(), "A001", "请选择清单工程保存路径!"},
        {(dir_ / "projects").string(), "", "请输入清单文件名（工程号）!"},
        {(dir_ / "projects").string(), "..\\..\\x", badNumber},
        {(dir_ / "projects").string(), "../x", badNumber},
        {(dir_ / "projects").string(), "a/b", badNumber},
        {(dir_ / "projects").string(), "C:\\x", badNumber},
        {(dir_ / "projects").string(), "..", badNumber},
        {(dir_ / "projects").string(), "工程?", badNumber},
    };
    // Taken once before the loop, so anything left by one case also fails the cases after it.
    const auto before = Tree(dir_.path());
    for (const Case& c : cases) {
        // The arguments are written out because ImportArgs would create the save path and fix it
        // to root/projects.
        const auto run = test::RunCli(std::vector<std::string>{"import", "--source", (dir_ / "source.tdb").string(), "--save-path", c.savePath,
                                       "--project", c.number, "--library-root", dir_.path().string()});
        EXPECT_EQ(run.status, 2) << c.savePath << " " << c.number << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(Tree(dir_.path()), before) << c.savePath << " " << c.number;
    }
}

TEST(ImportCommandLine, RefusesBadOptionsAndInputsTheRouteRefuses) {
    test::TempDir dir;
    // An option without its value, an unknown basis and an unknown command all end with status 2.
    EXPECT_EQ(test::RunCli({"import", "--source"}).status, 2);
    EXPECT_EQ(test::RunCli({"import", "--source", "x.tdb", "--project", "A", "--save-path", "/tmp", "--basis", "其他"}).status, 2);
    EXPECT_EQ(test::RunCli({"frobnicate"}).status, 2);
    // The rule set 建筑2005 is accepted as an option. The run gets as far as looking for the source,
    // which this test does not create, and the message must say so.
    const auto legacy = test::RunCli({"import", "--source", (dir / "x.tdb").string(), "--project", "A", "--save-path",
                                      dir.path().string(), "--rule-set", "建筑2005"});
    EXPECT_EQ(legacy.status, 2) << legacy.output;
    EXPECT_NE(legacy.output.find("PKPM工程量接口文件不存在(*.tdb)，请选择！"), std::string::npos) << legacy.output;
    EXPECT_FALSE(fs::exists(dir / "A"));
    // Help must work both for the program and for the import command, with status 0 and without
    // the options an import needs.
    for (const auto& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"import", "--help"}}) {
        const auto help = test::RunCli(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.output.find("--basis"), std::string::npos);
    }
}

}  // namespace
}  // namespace p2q
