// The legacy resource library: its one-time rebuild with the field PbVa, the coding of its mixes,
// the replacements found by mix code, and the rebuild's promise that a complete 资源库 is in place
// at every moment and that a failure leaves the old library as it was.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <map>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/paradox/px_table.h"
#include "platform/text/codepage.h"
#include "target/legacy/legacy_mix_coding.h"
#include "tests/target/legacy/legacy_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using test::Cp;
using test::Sys;

const std::vector<std::string> kResourceFields = {"材料编号:A:20", "材料名称:A:60", "材料:M:14", "标志:A:10"};

const char* const kMixIni =
    "[砼类型]\nP05=A=0\n88=M=0\n[石径]\nGD20=B=1\nGD40=C=1\n[砼]\nC20=2=2\nC30=4=2\nM5=6=2\nM10=8=2\n"
    "[水泥]\n水泥32.5=A=3\n水泥42.5=B=3\n[石子]\n[材料]\n[砂子]\n";

class ResourceLibrary : public ::testing::Test {
protected:
    void Make(const std::vector<std::vector<std::string>>& rows) {
        test::MakeTable(dir.path(), "资源库", {kResourceFields, rows});
        test::WriteFileBytes(dir / "DeHuansuan.ini", Cp(kMixIni));
    }
    std::vector<std::string> Codes() { return test::ReadTable(dir.path(), "资源库", {"材料编号", "PbVa"}); }
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            files[test::Utf8(entry.path().filename())] = test::ReadFileBytes(entry.path());
        }
        return files;
    }
    test::TempDir dir;
};

TEST_F(ResourceLibrary, IsRebuiltWithPbVaAndCodesMixesFromTheStartRecordToTheEnd) {
    const std::string longComposition(3000, 'x');  // a memo kept in a block of its own
    Make({
        {"P010001", "灰土", "04010001=0.24", "配比"},  // before the start record: never coded
        {"88010009", "水泥砂浆 M5 水泥32.5", "", "配比"},
        {"P050001", "现浇砼 GD40 C20 水泥32.5", "04010001=311\n04030001=0.46", "配比"},
        {"04010001", "水泥 32.5", "", "材料"},  // not a mix
        {"P050004", "现浇砼 GD20 C30 水泥42.5", longComposition, "配比"},
        {"X88P05", "中间含键", "", "配比"},      // neither "P" nor "88" at its start
        {"A8801", "不是配比", "", "材料"},
        {"8801", "水泥砂浆 M10 水泥32.5", "", "配比"},
        {"P9P05", "无匹配", "", "配比"},          // 砼类型's key anywhere in the code
    });
    // Files of the user's that share the table's or the working table's stem are not the tables'.
    test::WriteFileBytes(dir / u8"资源库.xlsx", "the user's");
    test::WriteFileBytes(dir / u8"资源库_1.txt", "the user's too");
    PrepareLegacyResources(Sys(dir.path()));
    EXPECT_EQ(Codes(), (std::vector<std::string>{"P010001|∅", "88010009|∅", "P050001|AC2A000", "04010001|∅",
                                                 "P050004|AB4B000", "X88P05|∅", "A8801|∅", "8801|M08A000", "P9P05|A000000"}));
    // Every other value came along; the working table and the kept memo file are gone.
    EXPECT_EQ(test::ReadTable(dir.path(), "资源库", {"材料"})[4], longComposition);
    EXPECT_EQ(test::ReadTable(dir.path(), "资源库", {"材料"})[2], "04010001=311⏎04030001=0.46");
    for (const auto& [name, bytes] : Files()) {
        EXPECT_TRUE(name == "资源库.DB" || name == "资源库.MB" || name == "DeHuansuan.ini" || name == "资源库.xlsx" ||
                    name == "资源库_1.txt")
            << name;
    }
    EXPECT_EQ(Files().at("资源库.xlsx"), "the user's");
    EXPECT_EQ(Files().at("资源库_1.txt"), "the user's too");
}

TEST_F(ResourceLibrary, IsLeftAloneOnceCodedAndGetsAnEmptyPbVaWithoutTheStartRecord) {
    Make({{"P050002", "现浇砼 GD40 C20 水泥32.5", "", "配比"}});
    PrepareLegacyResources(Sys(dir.path()));
    EXPECT_EQ(Codes(), std::vector<std::string>{"P050002|∅"});  // the field, but no code

    // A coded library is neither rebuilt nor coded again, even after DeHuansuan.ini changed, and
    // a user's file of the working table's stem stays.
    test::WriteFileBytes(dir / u8"资源库_1.DB.bak", "the user's");
    const auto before = Files();
    test::WriteFileBytes(dir / "DeHuansuan.ini", Cp("[砼类型]\nP=Z=0\n"));
    PrepareLegacyResources(Sys(dir.path()));
    auto after = Files();
    after["DeHuansuan.ini"] = before.at("DeHuansuan.ini");
    EXPECT_EQ(after, before);
}

TEST_F(ResourceLibrary, ReplacementIsTheFirstRecordWithTheNewCodeWhateverItsCode) {
    test::MakeTable(dir.path(), "资源库",
                    {{"材料编号:A:20", "PbVa:A:16"},
                     {{"P050001", "AC2A000"},
                      {"  Q9  ", "AC4B000"},  // first in table order with that code: trimmed
                      {"P050004", "AC4B000"},
                      {"88010001", "M06A000"},
                      {"88010003", "M08A000"}}});
    ParadoxTable resources = ParadoxTable::Open(Sys(dir.path()), Cp("资源库"));
    TextList replacements;
    const auto find = [&](const std::string& conversion) {
        TextList list({"00010001=1", "P050001=9.86", "88010001=2.36", "P999=1", "P050004"});
        FindLegacyMixReplacements(resources, list, replacements, conversion);
        return replacements.Lines();
    };
    EXPECT_EQ(find("A04B"), (std::vector<std::string>{"P050001=Q9"}));
    EXPECT_EQ(find("008"), (std::vector<std::string>{"88010001=88010003"}));
    EXPECT_EQ(find("0000000000"), std::vector<std::string>{});  // changes nothing
    EXPECT_EQ(find(""), std::vector<std::string>{});
    EXPECT_EQ(find("ZZZ"), std::vector<std::string>{});  // no mix has the new code
}

// The rebuild fails at each of its steps in turn: the old library stays as it was, no working
// file is left, and the next run codes the library.
TEST_F(ResourceLibrary, AFailedRebuildLeavesTheOldLibraryAsItWas) {
    Make({{"P050001", "现浇砼 GD40 C20 水泥32.5", std::string(100, 'm'), "配比"}});
    const auto before = Files();
    for (const RebuildStep failing : {RebuildStep::CreateTable, RebuildStep::CopyMemos, RebuildStep::CopyRecords,
                                      RebuildStep::Complete, RebuildStep::KeepOldMemos, RebuildStep::ReplaceMemos,
                                      RebuildStep::ReplaceTable}) {
        SCOPED_TRACE(static_cast<int>(failing));
        RebuildHooks hooks;
        hooks.beforeStep = [failing](RebuildStep step) {
            if (step == failing) throw Error(ErrorKind::Io, "disk full");
        };
        EXPECT_THROW(PrepareLegacyResources(Sys(dir.path()), hooks), Error);
        EXPECT_EQ(Files(), before);
    }
    PrepareLegacyResources(Sys(dir.path()));
    EXPECT_EQ(Codes(), std::vector<std::string>{"P050001|AC2A000"});
}

// A kill at any step: a complete 资源库 (the old one or the new one) is in place, and the next run
// removes what the killed one left and finishes the job.
TEST_F(ResourceLibrary, AKillAtAnyStepLeavesACompleteLibrary) {
#ifdef _WIN32
    GTEST_SKIP() << "a killed child process is made with fork(), which Windows does not have";
#else
    const std::string composition(3000, 'c');
    Make({{"P050001", "现浇砼 GD40 C20 水泥32.5", composition, "配比"}, {"04010001", "水泥", "", "材料"}});
    for (const RebuildStep killed : {RebuildStep::CreateTable, RebuildStep::CopyMemos, RebuildStep::CopyRecords,
                                     RebuildStep::Complete, RebuildStep::KeepOldMemos, RebuildStep::ReplaceMemos,
                                     RebuildStep::ReplaceTable, RebuildStep::Tidy}) {
        SCOPED_TRACE(static_cast<int>(killed));
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        Make({{"P050001", "现浇砼 GD40 C20 水泥32.5", composition, "配比"}, {"04010001", "水泥", "", "材料"}});
        const pid_t child = fork();
        if (child == 0) {
            RebuildHooks hooks;
            hooks.beforeStep = [killed](RebuildStep step) {
                if (step == killed) _exit(0);
            };
            try {
                PrepareLegacyResources(Sys(dir.path()), hooks);
            } catch (...) {
            }
            _exit(1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        const ParadoxTable table = ParadoxTable::Open(Sys(dir.path()), Cp("资源库"));
        const bool rebuilt = table.FindField("PbVa") >= 0;
        EXPECT_EQ(rebuilt, killed == RebuildStep::Tidy);
        EXPECT_EQ(test::ReadTable(dir.path(), "资源库", {"材料编号", "材料"}),
                  (std::vector<std::string>{"P050001|" + composition, "04010001|∅"}));
        if (rebuilt) {
            EXPECT_EQ(Codes(), (std::vector<std::string>{"P050001|AC2A000", "04010001|∅"}));
        }

        PrepareLegacyResources(Sys(dir.path()));
        EXPECT_EQ(Codes(), (std::vector<std::string>{"P050001|AC2A000", "04010001|∅"}));
        for (const auto& [name, bytes] : Files()) {
            EXPECT_TRUE(name == "资源库.DB" || name == "资源库.MB" || name == "DeHuansuan.ini") << name;
        }
    }
#endif
}

}  // namespace
}  // namespace p2q
