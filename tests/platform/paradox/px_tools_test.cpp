// pxdump prints a table's fields and records, one record a line, and answers bad options with
// exit status 2.

#include <gtest/gtest.h>

#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/codepage.h"
#include "tests/platform/paradox/px_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

// The exit status is left to the caller to check, because some tests expect a failure.
test::CommandResult Pxdump(const std::vector<std::string>& args, const fs::path& folder = {}) {
    return test::RunProgram(test::ProgramFile("pxdump"), args, folder);
}

TEST(ParadoxTools, PxdumpPrintsFieldsAndOneRecordALine) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "清单"_cp, {{"编号"_cp, ParadoxType::Alpha, 10}, {"工程量"_cp, ParadoxType::Number},
                                                      {"算式"_cp, ParadoxType::Memo, 15}, {"B", ParadoxType::Blob, 10}});
    {
        // The inner block destroys the table object before pxdump opens the same files.
        ParadoxTable table = ParadoxTable::Open(dir.path().string(), "清单"_cp);
        table.Append();
        // This record holds what could break a line: the quote is doubled in the output, and the
        // line end and backslash of 算式 are printed as escapes.
        table.SetText("编号"_cp, "01\"1");
        table.SetText("工程量"_cp, "563.363");
        table.SetText("算式"_cp, "1层"_cp + "\r\n2\\");
        // 300 bytes are more than the field's size of 10; the output gives their number only.
        table.SetText("B", std::string(300, '\0'));
        table.Post();
        // A record without any assignment has four NULL fields and prints as three bare commas.
        table.Append();
        table.Post();
    }
    const test::CommandResult out = Pxdump({test::Utf8(dir.path() / test::PathOf("清单.DB"))});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(out.output,
              "# version 0x0C, code page 936, sort order china, 2 KB blocks, 2 records, not keyed\n"
              "# fields: 编号 A10, 工程量 N8, 算式 M15, B B10\n"
              "编号,工程量,算式,B\n"
              "\"01\"\"1\",563.363,\"1层\\r\\n2\\\\\",<300 bytes>\n"
              ",,,\n");
}

TEST(ParadoxTools, PxdumpMatchesTheReferenceReadOfAFixture) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    const test::CommandResult out = Pxdump({(test::FixturesDir() / "paradox/general/GENERAL.DB").string()});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.output,
              "# version 0x0B, code page 936, sort order china, 2 KB blocks, 3 records, keyed\n"
              "# fields: ID I4, NAME A25, MONEYS $8\n"
              "ID,NAME,MONEYS\n1,\"Mari\",100\n2,\"Katty\",150\n333333333,\"Elizabet\",75\n");
}

// Three outcomes are told apart by exit status: 0 for help, 2 for a wrong call, with no arguments
// counting as one, and 1 for a file that cannot be read.
TEST(ParadoxTools, PxdumpAnswersHelpRefusesUnknownOptionsAndNamesABadFile) {
    test::TempDir dir;
    const auto run = [&](const std::vector<std::string>& args) { return Pxdump(args, dir.path()); };
    const test::CommandResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 tests whether the output starts with this text.
    EXPECT_EQ(help.output.rfind("usage: pxdump", 0), 0u) << help.output;
    const test::CommandResult unknown = run({"--frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("--frobnicate"), std::string::npos);
    EXPECT_EQ(run({}).status, 2);
    // Must stand before broken.DB is written: it shows that the three calls so far left no file
    // behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
    test::WriteFileBytes(dir / "broken.DB", std::string(3000, 'x'));
    const test::CommandResult broken = run({"broken.DB"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("broken.DB"), std::string::npos) << broken.output;
}

}  // namespace
}  // namespace p2q
