// The import command with recording message and progress sinks.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/import_command.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

struct RecordingMessages : MessageSink {
    std::vector<std::string> shown;  // UTF-8, "box:", "plain:" or "error:" in front
    void InformationBox(const std::string& text, const std::string& caption) override {
        shown.push_back("box:" + Utf8FromCp936(caption) + ":" + Utf8FromCp936(text));
    }
    void PlainMessage(const std::string& text) override { shown.push_back("plain:" + Utf8FromCp936(text)); }
    void ErrorMessage(const std::string& text) override { shown.push_back("error:" + Utf8FromCp936(text)); }
};

struct ProgressCall {
    std::string caption, label;
    int base, maximum, position, mode;
};

struct RecordingProgress : ProgressSink {
    std::vector<ProgressCall> calls;
    std::function<void()> onStep;
    void ShowProgress(const std::string& caption, const std::string& label, int base, int maximum, int position,
                      int mode) override {
        calls.push_back({Utf8FromCp936(caption), label, base, maximum, position, mode});
        if (mode == ProgressStep && onStep) onStep();
    }
};

struct CountingPump : MessagePump {
    int turns = 0;
    void ProcessMessages() override { ++turns; }
};

class ImportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path library = dir_ / "定额_建筑2013";
        fs::create_directories(library);
        for (const auto& entry : fs::directory_iterator(fs::path(P2Q_BINARY_DIR) / "bin" / "定额_建筑2013")) {
            fs::copy_file(entry.path(), library / entry.path().filename());
        }
        test::SourceFileLayout layout;
        layout.quotas = {{1, "A1-12", "x", "", std::nullopt, 100, "1"},
                       {2, "A15-1", "y", "", std::nullopt, 100, "1"},
                       {3, "A1-12", "x", "", std::nullopt, 50, "2"}};
        test::WriteSourceFile(dir_ / "source.tdb", layout);
        fields_.sourceFile = SystemPath(dir_ / "source.tdb");
        fields_.ruleSet = RuleSet::Building2013;
        fields_.quantityBasis = "定额"_cp;
        fields_.savePath = SystemPath(dir_ / "projects");
        fields_.projectNumber = "A001";
        fields_.executableFolder = SystemPath(dir_.path()) + "/";
    }
    ImportOutcome Run() { return SpdSLClick(fields_, ui_); }

    test::TempDir dir_;
    ImportFields fields_;
    RecordingMessages messages_;
    RecordingProgress progress_;
    CountingPump pump_;
    Ui ui_{messages_, progress_, pump_};
};

TEST_F(ImportCommand, ShowsTheCompletionMessageAfterAnImportThatCommitted) {
    const ImportOutcome outcome = Run();
    EXPECT_EQ(outcome.status, ImportStatus::Succeeded);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"box:说明:说明: 工程导入完成!"}));
    EXPECT_EQ(outcome.summary.billRows, 2);
    EXPECT_EQ(outcome.summary.measureRows, 1);
    EXPECT_TRUE(fs::exists(dir_ / "projects" / "A001" / "工程库.DB"));

    // Three loops, each opened with its count, stepped with the record number and closed.
    std::vector<int> modes;
    for (const auto& call : progress_.calls) {
        modes.push_back(call.mode);
        EXPECT_EQ(call.caption, "正在导入,请稍候...");
        EXPECT_EQ(call.base, 1);
        const std::string label = call.mode == ProgressStep ? std::to_string(call.position) : "";
        EXPECT_EQ(call.label, label);
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 2, 4,      // key pass: 3 rows, 2 distinct codes
                                       1, 2, 2, 4,      // key updates: indexes 0 and 1
                                       1, 2, 2, 4}));   // groups: A1-12, A15-1
    EXPECT_EQ(progress_.calls[0].maximum, 3);
    EXPECT_EQ(progress_.calls[5].position, 0);  // key updates step by their 0-based index
    EXPECT_EQ(progress_.calls[8].maximum, 2);
    EXPECT_GE(pump_.turns, 2);
}

TEST_F(ImportCommand, TheImportByBillStepsOncePerGroupWithoutAWindowForTheFillPass) {
    test::SourceFileLayout layout;
    layout.bills = {{1, "010101001001", "", "x", std::nullopt, "", 10, "1"},
                  {2, "", "A1-12", "y", std::nullopt, "", 10, "1", "A1-12"},
                  {3, "0101", "", "short", std::nullopt, "", 1, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    fields_.quantityBasis = "清单"_cp;
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
    std::vector<std::string> calls;
    for (const auto& call : progress_.calls) {
        calls.push_back(std::to_string(call.mode) + ":" + call.label + ":" + std::to_string(call.maximum) + ":" +
                        std::to_string(call.position));
    }
    // Three groups, the short code's among them: each steps the window, skipped or not.
    EXPECT_EQ(calls, (std::vector<std::string>{"1::3:1", "2:1:3:1", "2:2:3:2", "2:3:3:3", "4::1:3"}));
}

TEST_F(ImportCommand, AStoppedImportShowsItsOwnMessageOnlyAndLeavesNothing) {
    test::WriteFileBytes(dir_ / "定额_建筑2013" / "Setup.ini", "[措施表_自动写入内容]\r\n1=编号=0117\r\n"_cp);
    const ImportOutcome outcome = Run();
    EXPECT_EQ(outcome.status, ImportStatus::Failed);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"plain:措施表缺少分部"}));
    EXPECT_FALSE(fs::exists(dir_ / "projects" / "A001"));
    // Every progress window that was opened was closed again.
    int open = 0;
    for (const auto& call : progress_.calls) open += call.mode == ProgressOpen ? 1 : call.mode == ProgressClose ? -1 : 0;
    EXPECT_EQ(open, 0);
    // A retry with the same project number works once the library is mended.
    fs::copy_file(fs::path(P2Q_BINARY_DIR) / "bin" / "定额_建筑2013" / "Setup.ini", dir_ / "定额_建筑2013" / "Setup.ini",
                  fs::copy_options::overwrite_existing);
    messages_.shown.clear();
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
}

TEST_F(ImportCommand, IsNeverStartedASecondTimeWhileItRuns) {
    std::vector<ImportStatus> nested;
    progress_.onStep = [&] { nested.push_back(SpdSLClick(fields_, ui_).status); };
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
    ASSERT_FALSE(nested.empty());
    for (const auto status : nested) EXPECT_EQ(status, ImportStatus::Ignored);
    EXPECT_EQ(messages_.shown.size(), 1u);
}

TEST_F(ImportCommand, WithoutImportIntoTheItemsThePreparationStillRuns) {
    fields_.importItems = false;
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_TRUE(fs::exists(dir_ / "projects" / "A001" / "工程库.DB"));
    EXPECT_TRUE(progress_.calls.empty());
}

TEST_F(ImportCommand, AnErrorOfTheSourceIsShownLikeTheDefaultErrorDisplay) {
    test::WriteFileBytes(dir_ / "source.tdb", "garbage");
    const ImportOutcome outcome = Run();
    EXPECT_EQ(outcome.status, ImportStatus::Failed);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].rfind("error:", 0), 0u) << messages_.shown[0];
    EXPECT_NE(messages_.shown[0].find("source.tdb"), std::string::npos) << messages_.shown[0];
    EXPECT_FALSE(fs::exists(dir_ / "projects" / "A001"));
}

}  // namespace
}  // namespace p2q
