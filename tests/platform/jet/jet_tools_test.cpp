// tdbdump prints what mdb-export prints; make-tdb builds readable files from CSV.

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

// Runs the command-line programs tdbdump and make-tdb as separate processes and judges them by
// exit status and printed text. A typical test writes a CSV into a temporary folder, has make-tdb
// turn it into a database file, and reads that file back through tdbdump, mdb-export or
// JetDatabase. The helpers reduce a run to a status and its text, so a failed expectation can
// print what the program said. The statuses expected here are 0 for success, 1 for a file that
// cannot be used and 2 for an unknown option. Comparisons that need the fixtures or mdb-export are
// skipped where those are absent.
struct Output {
    int status = -1;
    std::string text;
};

// The folder goes to RunProgram as its last argument; the option test passes an empty temporary
// folder and afterwards checks that it is still empty.
Output RunTool(const char* tool, const std::vector<std::string>& args, const fs::path& folder = {}) {
    const test::CommandResult result = test::RunProgram(test::ProgramFile(tool), args, folder);
    return Output{result.status, result.output};
}

// mdb-export, when mdbtools is installed.
Output RunMdbExport(const std::string& args) {
    // The arguments become part of a shell command, so the caller must quote file names itself.
    // Error output is merged into the text, so a warning would also show up as a difference in a
    // comparison.
    const test::CommandResult result = test::RunCommand("mdb-export " + args + " 2>&1");
    return Output{result.status, result.output};
}

TEST(JetTools, TdbdumpPrintsWhatMdbExportPrints) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    const fs::path jet = test::FixturesDir() / "jet";
    // The file name is used twice: with .mdb for the database and with .expected for the folder
    // that holds one CSV per table.
    const std::pair<const char*, const char*> cases[] = {{"wencui_data", "tree"},
                                                         {"wencui_data", "country"},
                                                         {"wencui_data", "粘贴错误"},
                                                         {"jackcess_overflowTestV2000", "Table1"},
                                                         {"jackcess_delTestV2000", "Table"}};
    for (const auto& [file, table] : cases) {
        const Output out = RunTool("tdbdump", {test::Utf8(jet / (std::string(file) + ".mdb")), table});
        EXPECT_EQ(out.status, 0) << out.text;
        EXPECT_EQ(out.text, test::ReadFileBytes(jet / (std::string(file) + ".expected") / test::PathOf(std::string(table) + ".csv")))
            << file << " " << table;
    }
}

TEST(JetTools, TdbdumpInMdbExportLayoutDiffsCleanAgainstMdbExport) {
    if (RunMdbExport("--version").status != 0) GTEST_SKIP() << "mdb-export (mdbtools) is not installed";
    test::TempDir dir;
    // Row 2 sets an empty quoted text (MC) beside missing values (SM, N), and row 3 leaves nearly
    // everything out, so both layouts must agree on null against empty. Row 1 has a line break and
    // doubled quotes inside quoted fields.
    test::WriteFileBytes(dir / "all.csv",
                         "id:long,XL:double,S:single,Money:currency,When:datetime,Flag:boolean,MC:text:20,SM:memo,N:integer,"
                         "O:ole\n"
                         "1,563.363,0.1,1.5,40000.25,1,\"平整场地\",\"两行\n\"\"引号\"\"\",-3,\"a\"\"b,c\"\n"
                         "2,1e-7,3.25,-0.0001,1.5,0,\"\",,,\"\"\n"
                         "3,,,,,,,\"\",7,\n");
    const fs::path file = dir / "all.tdb";
    ASSERT_EQ(RunTool("make-tdb", {file.string(), "T=" + (dir / "all.csv").string()}).status, 0);
    const Output ours = RunTool("tdbdump", {"--mdb-export", file.string(), "T"});
    // The single quotes are for the shell, which RunTool's argument list does not need.
    const Output theirs = RunMdbExport("'" + file.string() + "' T");
    EXPECT_EQ(ours.status, 0);
    EXPECT_EQ(ours.text, theirs.text);
}

TEST(JetTools, TdbdumpNamesTheFileItCannotRead) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "broken.tdb", std::string(5000, 'x'));
    const Output out = RunTool("tdbdump", {(dir / "broken.tdb").string()});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("broken.tdb"), std::string::npos) << out.text;
}

TEST(JetTools, OptionsAreNeverTakenForFileNames) {
    test::TempDir dir;
    for (const char* tool : {"make-tdb", "tdbdump"}) {
        const Output help = RunTool(tool, {"--help"}, dir.path());
        EXPECT_EQ(help.status, 0) << tool;
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test.
        EXPECT_EQ(help.text.rfind("usage: ", 0), 0u) << tool << ": " << help.text;
        const Output unknown = RunTool(tool, {"--frobnicate"}, dir.path());
        EXPECT_EQ(unknown.status, 2) << tool;
        EXPECT_NE(unknown.text.find("--frobnicate"), std::string::npos) << tool << ": " << unknown.text;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));  // nothing written under an option's name
}

TEST(JetTools, MakeTdbBuildsTablesFromCsv) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "qd.csv",
                         "id,QDH,DEH,MC,SM,XL,LCH:long,编号\r\n"
                         "1,\"010101001001\",\"\",\"平整场地\",\"1.土壤类别:三类土\r\n2.弃土运距:5km\",12.5,1,\"编1\"\r\n"
                         "2,,\"A1-1\",\"人工平整\",,3,2,\r\n");
    const fs::path file = dir / "made.tdb";
    const Output out = RunTool("make-tdb", {file.string(), "QDGCLJK=" + (dir / "qd.csv").string()});
    ASSERT_EQ(out.status, 0) << out.text;
    const JetDatabase db = JetDatabase::Open(file);
    const JetTableInfo& info = db.Table("QDGCLJK");
    ASSERT_EQ(info.columns.size(), 8u);
    // SM and XL carry no type in the CSV header, yet must come out as Memo and Double; LCH gets
    // its type from the ":long" suffix.
    EXPECT_EQ(info.columns[4].type, JetType::Memo);
    EXPECT_EQ(info.columns[5].type, JetType::Double);
    EXPECT_EQ(info.columns[6].type, JetType::Long);
    EXPECT_EQ(info.columns[7].name, "编号"_cp);
    std::vector<std::vector<std::string>> rows;
    db.Scan("QDGCLJK", [&](const JetRowLocation&, std::span<const JetValue> values) {
        auto& row = rows.emplace_back();
        // Null gets its own marker so that it stays distinct from an empty text: DEH in row 1 is
        // "", QDH in row 2 is null.
        for (const JetValue& v : values) row.push_back(v.IsNull() ? "<null>" : Utf8FromCp936(JetValueText(v)));
    });
    const std::vector<std::vector<std::string>> expected = {
        {"1", "010101001001", "", "平整场地", "1.土壤类别:三类土\r\n2.弃土运距:5km", "12.5", "1", "编1"},
        {"2", "<null>", "A1-1", "人工平整", "<null>", "3", "2", "<null>"}};
    EXPECT_EQ(rows, expected);

    // Without table arguments make-tdb creates its two standard tables.
    const fs::path empty = dir / "empty.tdb";
    ASSERT_EQ(RunTool("make-tdb", {empty.string()}).status, 0);
    const JetDatabase standard = JetDatabase::Open(empty);
    EXPECT_EQ(standard.TableNames(), (std::vector<std::string>{"QDGCLJK", "DEGCLJK"}));
    EXPECT_GE(standard.Table("DEGCLJK").ColumnIndex("Mark"), 0);
    EXPECT_GE(standard.Table("QDGCLJK").ColumnIndex("编号"_cp), 0);

    test::WriteFileBytes(dir / "bad.csv", "id:nonsense\n1\n");
    const Output bad = RunTool("make-tdb", {(dir / "x.tdb").string(), "T=" + (dir / "bad.csv").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.text.find("id:nonsense"), std::string::npos) << bad.text;
}

}  // namespace
}  // namespace p2q
