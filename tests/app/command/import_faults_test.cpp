// What an import leaves when a write fails inside it: the N-th write of a file or database is made
// to fail (as on a full disk) for N = 1, 2, … until an import gets through without meeting one, and
// after every run the user's files are checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>

#include "app/import_command.h"
#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"
#include "platform/text/codepage.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::string>;  // file name (UTF-8) -> bytes

std::string Cp(const char* utf8) { return Cp936FromUtf8(utf8); }

struct QuietMessages : MessageSink {
    std::vector<std::string> shown;  // UTF-8
    void InformationBox(const std::string& text, const std::string&) override { shown.push_back(Utf8FromCp936(text)); }
    void PlainMessage(const std::string& text) override { shown.push_back(Utf8FromCp936(text)); }
    void ErrorMessage(const std::string& text) override { shown.push_back(Utf8FromCp936(text)); }
};
struct NoProgress : ProgressSink {
    void ShowProgress(const std::string&, const std::string&, int, int, int, int) override {}
};
struct NoPump : MessagePump {
    void ProcessMessages() override {}
};

// Every file of `folder` (not its subfolders) with its bytes; a Paradox table's time of its last
// update (the header's four bytes at 0x60) is left out.
Snapshot Files(const fs::path& folder) {
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes = test::ReadFileBytes(entry.path());
        if (entry.path().extension() == ".DB" && !bytes.starts_with("SQLite format 3") && bytes.size() > 0x64) {
            bytes.replace(0x60, 4, 4, '\0');
        }
        files[test::Utf8(entry.path().filename())] = bytes;
    }
    return files;
}

// The names of the files that differ between two snapshots ("" when none do).
std::string Differing(const Snapshot& a, const Snapshot& b) {
    std::string names;
    for (const auto& [name, bytes] : a) {
        if (!b.count(name) || b.at(name) != bytes) names += " " + name;
    }
    for (const auto& [name, bytes] : b) {
        if (!a.count(name)) names += " " + name;
    }
    return names;
}

// The names in `folder` that our runs give to what they make aside.
std::vector<std::string> Aside(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = test::Utf8(entry.path().filename());
        if (name.find(".p2q-") != std::string::npos) names.push_back(name);
    }
    return names;
}

test::SourceFileLayout Source() {
    test::SourceFileLayout layout;
    layout.bills = {
        {1, "010101001001", "", Cp("平整场地"), Cp("1.土壤类别：三类土"), "", 512.6, "1", "010101001001"},
        {2, "", "01010012", Cp("人工场地平整"), std::nullopt, "", 300, "2", "01010012"},
        {3, "010402001001", "", Cp("矩形柱"), Cp("1.混凝土强度等级：C30"), "", 12.6, "1", "010402001001"},
        {4, "", "A4-18", Cp("矩形柱"), std::nullopt, "A04B", 12.6, "1", "A4-18"},
        {5, "", "01040018", Cp("现浇砼 矩形柱 C30"), std::nullopt, "A04B", 12.6, "1", "01040018"},
    };
    layout.quotas = {
        {1, "A1-12", Cp("人工场地平整"), "", std::nullopt, 300, "2"},
        {2, "A4-18", Cp("矩形柱"), "A04B", std::nullopt, 12.6, "1"},
        {3, "A15-1", Cp("外脚手架"), "", std::nullopt, 100, "1"},
        {4, "01040018", Cp("现浇砼 矩形柱 C30"), "A04B", std::nullopt, 12.6, "1"},
        {5, "01090020", Cp("里脚手架"), "", std::nullopt, 612.5, "1"},
    };
    return layout;
}

struct Route {
    const char* what;
    RuleSet ruleSet;
    const char* library;  // folder name of the sample rule library
    const char* basis;
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.what; }

class ImportFaults : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        const Route& route = GetParam();
        library_ = dir_.path() / test::PathOf(route.library);
        fs::create_directories(library_);
        for (const auto& entry : fs::directory_iterator(fs::path(P2Q_BINARY_DIR) / "bin" / test::PathOf(route.library))) {
            fs::copy_file(entry.path(), library_ / entry.path().filename());
        }
        fs::create_directories(dir_ / "source");
        test::WriteSourceFile(dir_ / "source" / "source.tdb", Source());
        fs::create_directories(dir_ / "projects");
        fields_.sourceFile = SystemPath(dir_ / "source" / "source.tdb");
        fields_.ruleSet = route.ruleSet;
        fields_.quantityBasis = Cp(route.basis);
        fields_.savePath = SystemPath(dir_ / "projects");
        fields_.projectNumber = "P";
        fields_.executableFolder = SystemPath(dir_.path()) + "/";
    }
    void TearDown() override { DisarmWriteFault(); }

    ImportOutcome Run() {
        QuietMessages messages;
        NoProgress progress;
        NoPump pump;
        Ui ui{messages, progress, pump};
        const ImportOutcome outcome = SpdSLClick(fields_, ui);
        shown_ = messages.shown;
        return outcome;
    }
    std::string Shown() const {
        std::string text;
        for (const auto& line : shown_) text += line + "\n";
        return text;
    }
    fs::path Project() const { return dir_ / "projects" / "P"; }

    test::TempDir dir_;
    fs::path library_;
    ImportFields fields_;
    std::vector<std::string> shown_;
};

TEST_P(ImportFaults, AFailedWriteAtAnyPointLeavesTheUsersFilesAsTheyWere) {
    const fs::path source = dir_ / "source" / "source.tdb";
    const std::string original = test::ReadFileBytes(source);
    const Snapshot uncoded = Files(library_);

    // A run without faults: what the project, the source and the library are afterwards.
    ASSERT_EQ(Run().status, ImportStatus::Succeeded) << Shown();
    const Snapshot project = Files(Project());
    const std::string updated = test::ReadFileBytes(source);
    const Snapshot coded = Files(library_);
    // Every run starts from the same files: no project, the source and the library as they were.
    const auto startAgain = [&] {
        fs::remove_all(Project());
        test::WriteFileBytes(source, original);
        for (const auto& [name, bytes] : coded) {
            if (!uncoded.count(name)) fs::remove(library_ / test::PathOf(name));
        }
        for (const auto& [name, bytes] : uncoded) test::WriteFileBytes(library_ / test::PathOf(name), bytes);
    };
    startAgain();

    long n = 1;
    for (; n < 2000; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        ArmWriteFault(n, WriteFaultMode::Fail);
        const ImportOutcome outcome = Run();
        const bool fired = WriteFaultFired();
        const std::string site = WriteFaultSite();
        DisarmWriteFault();
        if (!fired) {
            EXPECT_EQ(outcome.status, ImportStatus::Succeeded) << Shown();
            break;
        }
        SCOPED_TRACE("at " + site);
        // The library holds its mixes' codes or is as it was; nothing else of a run stays in it.
        const Snapshot library = Files(library_);
        EXPECT_TRUE(library == uncoded || library == coded) << Differing(library, uncoded) << " /" << Differing(library, coded);
        EXPECT_TRUE(Aside(dir_ / "projects").empty()) << Aside(dir_ / "projects").front();
        EXPECT_TRUE(Aside(dir_ / "source").empty()) << Aside(dir_ / "source").front();
        if (outcome.status == ImportStatus::Succeeded) {
            // A write that the import may do without: the mix codes, or the source's write-back
            // (the file then unchanged, and the user told so).
            const std::string now = test::ReadFileBytes(source);
            EXPECT_TRUE(now == original || now == updated);
            if (now == original) {
                EXPECT_NE(Shown().find("源文件未被修改"), std::string::npos) << Shown();
            }
            EXPECT_TRUE(fs::exists(Project() / "000.GC"));
            startAgain();
            continue;
        }
        EXPECT_FALSE(shown_.empty());  // a failure is told
        EXPECT_EQ(test::ReadFileBytes(source), original);
        EXPECT_FALSE(fs::exists(Project()));

        // The same number again, without faults: the same project as a run that met none.
        ASSERT_EQ(Run().status, ImportStatus::Succeeded) << Shown();
        EXPECT_EQ(Differing(Files(Project()), project), "");
        EXPECT_EQ(test::ReadFileBytes(source), updated);
        EXPECT_EQ(Differing(Files(library_), coded), "");
        startAgain();
    }
    EXPECT_GT(n, 10) << "the faults reached too few writes";
    EXPECT_LT(n, 2000) << "no run got through";
}

INSTANTIATE_TEST_SUITE_P(Routes, ImportFaults,
                         ::testing::Values(Route{"ProjectDatabaseByBill", RuleSet::Building2013, "定额_建筑2013", "清单"},
                                           Route{"ProjectDatabaseByQuota", RuleSet::Building2013, "定额_建筑2013", "定额"},
                                           Route{"LegacyByBill", RuleSet::Building2005, "定额_建筑2005", "清单"},
                                           Route{"LegacyByQuota", RuleSet::Building2005, "定额_建筑2005", "定额"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace p2q
