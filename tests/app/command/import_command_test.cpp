// The import command with recording message and progress sinks.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>

#include "app/import_command.h"
#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"
#include "platform/paradox/px_table.h"
#include "platform/text/codepage.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

// Keeps every message in the order shown. The import hands over CP936 text, which is converted
// here so that the tests can compare with plain UTF-8 literals. The prefix keeps the three kinds
// apart, so a right text sent through the wrong call still fails a test.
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

// Records the progress calls and lets a test run code in the middle of an import: onStep is called
// from inside ShowProgress, while the import is still on the stack.
struct RecordingProgress : ProgressSink {
    std::vector<ProgressCall> calls;
    std::function<void()> onStep;
    void ShowProgress(const std::string& caption, const std::string& label, int base, int maximum, int position,
                      int mode) override {
        // Recorded before onStep runs, so that calls made by a nested import would come after the
        // step that started it.
        calls.push_back({Utf8FromCp936(caption), label, base, maximum, position, mode});
        if (mode == ProgressStep && onStep) onStep();
    }
};

struct CountingPump : MessagePump {
    int turns = 0;
    void ProcessMessages() override { ++turns; }
};

// Each test gets its own temporary folder with a copied rule library, a source file and an empty
// projects folder. Tests may therefore damage or move any of these without touching the library in
// the build folder.
class ImportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path library = dir_ / u8"定额_建筑2013";
        fs::create_directories(library);
        // The copy is flat: copy_file throws on a folder, so the sample library must hold plain
        // files only.
        for (const auto& entry : fs::directory_iterator(fs::path(P2Q_BINARY_DIR) / "bin" / u8"定额_建筑2013")) {
            fs::copy_file(entry.path(), library / entry.path().filename());
        }
        test::SourceFileLayout layout;
        // Three rows with two distinct codes, A1-12 appearing twice. The expected loop counts of
        // the tests rest on this: 3 rows in the first pass, then 2 codes, then 2 groups.
        layout.quotas = {{1, "A1-12", "x", "", std::nullopt, 100, "1"},
                       {2, "A15-1", "y", "", std::nullopt, 100, "1"},
                       {3, "A1-12", "x", "", std::nullopt, 50, "2"}};
        test::WriteSourceFile(dir_ / "source.tdb", layout);
        fields_.sourceFile = SystemPath(dir_ / "source.tdb");
        fields_.ruleSet = RuleSet::Building2013;
        fields_.quantityBasis = "定额"_cp;
        fs::create_directories(dir_ / "projects");
        fields_.savePath = SystemPath(dir_ / "projects");
        fields_.projectNumber = "A001";
        // The slash at the end belongs to the value; the library folder set up above lies directly
        // below it.
        fields_.executableFolder = SystemPath(dir_.path()) + "/";
    }
    ImportOutcome Run() { return SpdSLClick(fields_, ui_); }

    test::TempDir dir_;
    ImportFields fields_;
    RecordingMessages messages_;
    RecordingProgress progress_;
    CountingPump pump_;
    // Has to stay below the three sinks: members are built in the order of declaration, and this
    // one is built from them.
    Ui ui_{messages_, progress_, pump_};
};

TEST_F(ImportCommand, ShowsTheCompletionMessageAfterAnImportThatCommitted) {
    const ImportOutcome outcome = Run();
    EXPECT_EQ(outcome.status, ImportStatus::Succeeded);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"box:说明:说明: 工程导入完成!"}));
    EXPECT_EQ(outcome.summary.billRows, 2);
    EXPECT_EQ(outcome.summary.measureRows, 1);
    EXPECT_TRUE(fs::exists(dir_ / "projects" / "A001" / u8"工程库.DB"));

    // Three loops, each opened with its count, stepped with the record number and closed.
    std::vector<int> modes;
    for (const auto& call : progress_.calls) {
        modes.push_back(call.mode);
        EXPECT_EQ(call.caption, "正在导入,请稍候...");
        EXPECT_EQ(call.base, 1);
        // Only a step carries a label, its position as decimal text; opening and closing calls
        // must leave it empty.
        const std::string label = call.mode == ProgressStep ? std::to_string(call.position) : "";
        EXPECT_EQ(call.label, label);
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 2, 4,      // key pass: 3 rows, 2 distinct codes
                                       1, 2, 2, 4,      // key updates: indexes 0 and 1
                                       1, 2, 2, 4}));   // groups: A1-12, A15-1
    // Each loop makes four calls here, so calls 0, 4 and 8 open the three loops. Call 0 announces
    // the 3 quota rows, call 5 is the first step of the second loop, and call 8 announces the 2
    // groups.
    EXPECT_EQ(progress_.calls[0].maximum, 3);
    EXPECT_EQ(progress_.calls[5].position, 0);  // key updates step by their 0-based index
    EXPECT_EQ(progress_.calls[8].maximum, 2);
    EXPECT_GE(pump_.turns, 2);
}

TEST_F(ImportCommand, TheImportByBillStepsOncePerGroupWithoutAWindowForTheFillPass) {
    test::SourceFileLayout layout;
    // The third row's code has four digits instead of twelve. It still forms a group of its own
    // and has to be counted in the maximum of 3.
    layout.bills = {{1, "010101001001", "", "x", std::nullopt, "", 10, "1"},
                  {2, "", "A1-12", "y", std::nullopt, "", 10, "1", "A1-12"},
                  {3, "0101", "", "short", std::nullopt, "", 1, "1"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    fields_.quantityBasis = "清单"_cp;
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
    std::vector<std::string> calls;
    for (const auto& call : progress_.calls) {
        // Written as mode:label:maximum:position. "2:1:3:1" is thus a step labelled 1, with
        // maximum 3 at position 1, and "4::1:3" a closing call with no label, maximum 1 and
        // position 3.
        calls.push_back(std::to_string(call.mode) + ":" + call.label + ":" + std::to_string(call.maximum) + ":" +
                        std::to_string(call.position));
    }
    // Three groups, the short code's among them: each steps the window, skipped or not.
    EXPECT_EQ(calls, (std::vector<std::string>{"1::3:1", "2:1:3:1", "2:2:3:2", "2:3:3:3", "4::1:3"}));
}

TEST_F(ImportCommand, AStoppedImportShowsItsOwnMessageOnlyAndLeavesNothing) {
    // Replaces the whole Setup.ini, leaving one entry in this section that gives a number and
    // nothing else. The file is present, so the run is not refused at the start but fails on its
    // content.
    test::WriteFileBytes(dir_ / u8"定额_建筑2013" / "Setup.ini", "[措施表_自动写入内容]\r\n1=编号=0117\r\n"_cp);
    const ImportOutcome outcome = Run();
    EXPECT_EQ(outcome.status, ImportStatus::Failed);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"plain:措施表缺少分部"}));
    EXPECT_FALSE(fs::exists(dir_ / "projects" / "A001"));
    // Every progress window that was opened was closed again.
    int open = 0;
    // Opening counts +1, closing -1 and a step 0, so the sum is the number of windows left open.
    // It must be 0 even though the import stopped early.
    for (const auto& call : progress_.calls) open += call.mode == ProgressOpen ? 1 : call.mode == ProgressClose ? -1 : 0;
    EXPECT_EQ(open, 0);
    // A retry with the same project number works once the library is mended.
    fs::copy_file(fs::path(P2Q_BINARY_DIR) / "bin" / u8"定额_建筑2013" / "Setup.ini", dir_ / u8"定额_建筑2013" / "Setup.ini",
                  fs::copy_options::overwrite_existing);
    // Cleared so that the messages of the retry are not mixed with those of the failed run.
    messages_.shown.clear();
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
}

#ifndef _WIN32
// Set in a signal handler and read by the message pump. The handler lowers it again before it
// returns, so the pump can see it raised only if the write runs on another thread than the pump.
std::atomic<bool> gPuttingInPlace{false};
// Holds up the thread that takes the signal for 80,000,000 ns, which is 80 ms, and keeps the flag
// raised for just that time. It stands in for a slow disk.
void SlowReplace(int) {
    gPuttingInPlace = true;
    const timespec pause{0, 80'000'000};
    nanosleep(&pause, nullptr);
    gPuttingInPlace = false;
}

// Once the run has succeeded, putting the source's new copy in place waits on the disk: the window
// answers meanwhile, and a stop asked for then comes too late.
TEST_F(ImportCommand, TheWindowAnswersWhileTheSourceIsPutInPlaceAndAStopThenIsTooLate) {
    test::SourceFileLayout layout;
    layout.bills = {{1, "010101001001", "", "x", std::nullopt, "", 10, "1"},
                    {2, "", "A1-12", "y", std::nullopt, "", 10, "1", "A1-12"}};
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    const std::string original = test::ReadFileBytes(dir_ / "source.tdb");
    fields_.quantityBasis = "清单"_cp;
    // Puts back what a run changes, the project folder and the source file. The number of a write
    // found in one run only fits the next run if both start from the same files.
    const auto startAgain = [&] {
        fs::remove_all(dir_ / "projects" / "A001");
        test::WriteFileBytes(dir_ / "source.tdb", original);
    };
    // The write that puts the new copy in place: the last one that the run counts with that name.
    ArmWriteFault(1'000'000, WriteFaultMode::Fail);
    // The millionth write is never reached, so this run meets no fault and serves only to count
    // its writes.
    ASSERT_EQ(Run().status, ImportStatus::Succeeded);
    long replace = WritesCounted();
    // Searches backwards from the last write, failing one write per run, until the fault is met at
    // the site "replace". With 40 writes it would try 40, 39 and so on. If no write has that site,
    // the loop ends at 0 and the assertion below stops the test.
    for (; replace > 0; --replace) {
        startAgain();
        ArmWriteFault(replace, WriteFaultMode::Fail);
        Run();
        if (WriteFaultSite() == "replace") break;
    }
    ASSERT_GT(replace, 0);
    startAgain();

    // Asks for a stop on every turn taken while the flag is raised and does nothing at other
    // times. The count goes up before the throw, so turns that end in the exception are counted
    // too.
    struct StoppingPump : MessagePump {
        int turnsPuttingInPlace = 0;
        void ProcessMessages() override {
            if (!gPuttingInPlace) return;
            ++turnsPuttingInPlace;
            throw StopRequested("SIGINT");
        }
    } pump;
    Ui ui{messages_, progress_, pump};
    struct sigaction slow{}, old{};
    slow.sa_handler = SlowReplace;
    sigaction(SIGUSR1, &slow, &old);
    // The same write number as found above, but now the write raises SIGUSR1 instead of failing,
    // which brings SlowReplace into play.
    ArmWriteFault(replace, WriteFaultMode::Signal, SIGUSR1);
    messages_.shown.clear();
    const ImportStatus status = SpdSLClick(fields_, ui).status;
    DisarmWriteFault();
    // The former handler comes back before the checks, so SlowReplace does not stay installed for
    // later tests.
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(status, ImportStatus::Succeeded);
    // Five turns within 80 ms need a turn about every 16 ms or faster. More than one turn also
    // shows that the first stop request did not end the waiting.
    EXPECT_GE(pump.turnsPuttingInPlace, 5);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"box:说明:说明: 工程导入完成!"}));
    EXPECT_NE(test::ReadFileBytes(dir_ / "source.tdb"), original);  // the fill pass's codes are in
    EXPECT_TRUE(fs::exists(dir_ / "projects" / "A001"));
}
#endif

TEST_F(ImportCommand, IsNeverStartedASecondTimeWhileItRuns) {
    std::vector<ImportStatus> nested;
    // Every step of the outer import tries to start another one with the same fields and Ui. Were
    // a nested call not ignored, its own steps would call this function again and the runs would
    // nest ever deeper.
    progress_.onStep = [&] { nested.push_back(SpdSLClick(fields_, ui_).status); };
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
    // Without this check the loop below would pass on an empty list, proving nothing.
    ASSERT_FALSE(nested.empty());
    for (const auto status : nested) EXPECT_EQ(status, ImportStatus::Ignored);
    // The one message is the completion box of the outer run; an ignored call shows none.
    EXPECT_EQ(messages_.shown.size(), 1u);
}

TEST_F(ImportCommand, WithoutImportIntoTheItemsThePreparationStillRuns) {
    // Success without a completion box and without a single progress call: both belong to
    // importing the items. The project folder and its database are made all the same.
    fields_.importItems = false;
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_TRUE(fs::exists(dir_ / "projects" / "A001" / u8"工程库.DB"));
    EXPECT_TRUE(progress_.calls.empty());
}

// Every file and folder below `root`, with the bytes of each file.
std::map<fs::path, std::string> Tree(const fs::path& root) {
    std::map<fs::path, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Folders get an entry of their own, so that even an empty folder left behind makes two
        // trees differ.
        tree[entry.path()] = entry.is_regular_file() ? test::ReadFileBytes(entry.path()) : "<folder>";
    }
    return tree;
}

// Runs in another working folder for as long as it lives.
class WorkingFolder {
public:
    // The old folder is read in the initialiser list, before the body changes it; the other way
    // round it would be lost.
    explicit WorkingFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    // Also runs when a failed ASSERT leaves the test early. The fixture's temporary folder is
    // removed after the test body, by which time the process no longer stands inside it.
    ~WorkingFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

TEST_F(ImportCommand, RefusesASavePathOrProjectNumberThatLeadsElsewhereBeforeCreatingAnything) {
    test::WriteFileBytes(dir_ / "a-file", "x");
    fs::create_directories(dir_ / "cwd");
    const WorkingFolder cwd(dir_ / "cwd");  // an empty save path once created the project here
    struct Case {
        std::string savePath, number, message;
    };
    const std::string projects = SystemPath(dir_ / "projects");
    const std::string badNumber = "”不能用作工程文件夹名：";
    // The first three cases have a bad save path: empty, missing, or a file. The rest have a good
    // path and a number that is blank or cannot be one Windows folder name: separators, a drive,
    // "." and "..", a dot or space at the end, a wildcard, a control character, device names with
    // or without extension, and 256 characters, one more than the usual limit of 255.
    const Case cases[] = {
        {"", "A001", "请选择清单工程保存路径!"},
        {SystemPath(dir_ / "missing"), "A001", "请选择清单工程保存路径!"},
        {SystemPath(dir_ / "a-file"), "A001", "请选择清单工程保存路径!"},
        {projects, "", "请输入清单文件名（工程号）!"},
        {projects, " \t", "请输入清单文件名（工程号）!"},
        {projects, "..\\..\\x", "文件名（工程号）“..\\..\\x”不能用作工程文件夹名："},
        {projects, "../x", badNumber},
        {projects, "a/b", badNumber},
        {projects, "C:\\x", badNumber},
        {projects, "..", badNumber},
        {projects, ".", badNumber},
        {projects, "A001.", badNumber},
        {projects, "A001 ", badNumber},
        {projects, "a*b", badNumber},
        {projects, "a\tb", badNumber},
        {projects, "CON", badNumber},
        {projects, "lpt1.txt", badNumber},
        {projects, std::string(256, 'x'), badNumber},
    };
    // Taken after a-file and cwd are made, so these count as there from the start. No refused case
    // may change the tree, which lets all of them share one snapshot.
    const auto before = Tree(dir_.path());
    for (const Case& c : cases) {
        fields_.savePath = c.savePath;
        fields_.projectNumber = Cp936FromUtf8(c.number);
        messages_.shown.clear();
        EXPECT_EQ(Run().status, ImportStatus::Refused) << c.savePath << " " << c.number;
        ASSERT_EQ(messages_.shown.size(), 1u) << c.number;
        EXPECT_EQ(messages_.shown[0].rfind("box:说明:", 0), 0u) << messages_.shown[0];
        // Looks for a part of the text only, since most cases give just the wording that follows
        // the quoted number.
        EXPECT_NE(messages_.shown[0].find(c.message), std::string::npos) << messages_.shown[0];
        EXPECT_EQ(Tree(dir_.path()), before) << c.savePath << " " << c.number;
    }
    EXPECT_TRUE(progress_.calls.empty());
}

// The counterparts of the refused numbers: a space in front or inside is fine, "com10" is no
// device name because those end at 9, and a dot may stand before an extension.
TEST_F(ImportCommand, ProjectNumbersThatAreOneFolderNameAreTaken) {
    // "\x81\x5C" is one character whose second byte looks like "\".
    for (const std::string& number : std::vector<std::string>{"一号楼-A1"_cp, "\x81\x5C", " A 1", "com10", "A001.GC"}) {
        fields_.projectNumber = number;
        // Without the items there is no completion box, so any message at all would be a complaint
        // about the number.
        fields_.importItems = false;
        messages_.shown.clear();
        EXPECT_EQ(Run().status, ImportStatus::Succeeded) << Utf8FromCp936(number);
        // The streamed part is evaluated only when the check fails, and then the list has a first
        // element.
        EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front();
        EXPECT_TRUE(fs::exists(NativePath(JoinPath(SystemPath(dir_ / "projects"), number)) / u8"工程库.DB"));
    }
}

// The pricing program's drives of a made-up Wine prefix: C: holds the save path, the rule library
// and the source file.
TEST_F(ImportCommand, MessagesNameFoldersAsThePricingProgramKnowsThem) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the drives are the machine's own, there is no prefix to map";
#endif
    const fs::path c = dir_ / "drive_c";
    fs::create_directories(c / u8"工程");
    fs::create_directories(c / "app");
    // Moves the fixture's library and, below, its source file under the C: folder, so that the
    // import can find them only through the new fields.
    fs::rename(dir_ / u8"定额_建筑2013", c / "app" / u8"定额_建筑2013");
    fs::create_directories(c / u8"源");
    fs::rename(dir_ / "source.tdb", c / u8"源" / u8"楼.tdb");
    // C: stands for drive_c. The save path "C:\工程" therefore means drive_c/工程 on disk, and the
    // checks look for the project there.
    fields_.drives = {{'C', SystemPath(c)}};
    fields_.executableFolder = SystemPath(c / "app") + "/";
    fields_.savePath = "C:\\工程"_cp;
    fields_.sourceFile = "C:\\源\\楼.tdb"_cp;

    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
    EXPECT_TRUE(fs::exists(c / u8"工程" / "A001" / u8"工程库.DB"));

    messages_.shown.clear();
    // The same number again: the folder made by the first run is now in the way. The message must
    // give it as C:\工程\A001 and not by its place in the temporary folder.
    EXPECT_EQ(Run().status, ImportStatus::Refused);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{
                                  "plain:文件名（工程号）： C:\\工程\\A001 已经存在，\r\n请重新输入文件名（工程号）或另选工程保存路径！"}));

    fs::remove(c / "app" / u8"定额_建筑2013" / "Setup.ini");
    // A fresh number, so that the existing A001 folder cannot be the reason for the refusal.
    fields_.projectNumber = "A002";
    messages_.shown.clear();
    EXPECT_EQ(Run().status, ImportStatus::Refused);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"plain:缺少： C:\\app\\定额_建筑2013\\Setup.ini！"}));

    // A source that is not a Jet database: Chinese first, naming the file; the engine's detail after.
    test::WriteFileBytes(c / u8"源" / "notes.txt", "just some notes");
    // Has no overwrite option and would throw on an existing file; it works because Setup.ini was
    // removed above.
    fs::copy_file(fs::path(P2Q_BINARY_DIR) / "bin" / u8"定额_建筑2013" / "Setup.ini", c / "app" / u8"定额_建筑2013" / "Setup.ini");
    fields_.sourceFile = "C:\\源\\notes.txt"_cp;
    fields_.projectNumber = "A003";
    messages_.shown.clear();
    EXPECT_EQ(Run().status, ImportStatus::Failed);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].rfind("error:源文件 C:\\源\\notes.txt 不是有效的PKPM工程量接口文件", 0), 0u)
        << messages_.shown[0];
    // Covers the whole message, including the engine's detail after the Chinese text: the native
    // path of the prefix may not show up anywhere in it.
    EXPECT_EQ(messages_.shown[0].find(SystemPath(c)), std::string::npos) << messages_.shown[0];
    EXPECT_FALSE(fs::exists(c / u8"工程" / "A003"));
}

TEST_F(ImportCommand, AnErrorOfTheSourceIsShownLikeTheDefaultErrorDisplay) {
    // The name must appear in the error although no drives are set here, so only the file name is
    // looked for and not a full path.
    test::WriteFileBytes(dir_ / "source.tdb", "garbage");
    const ImportOutcome outcome = Run();
    EXPECT_EQ(outcome.status, ImportStatus::Failed);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].rfind("error:", 0), 0u) << messages_.shown[0];
    EXPECT_NE(messages_.shown[0].find("source.tdb"), std::string::npos) << messages_.shown[0];
    EXPECT_FALSE(fs::exists(dir_ / "projects" / "A001"));
}

// Rule set "建筑2005" makes its library ready while the import begins with the source: an error of
// the library still comes before the import's own, as when the steps ran one after the other, and
// a run that imports nothing still leaves the library coded.
TEST_F(ImportCommand, TheLegacyLibrarysErrorComesBeforeTheImportsAndARunWithoutImportCodesIt) {
    const fs::path library = dir_ / u8"定额_建筑2005";
    fs::create_directories(library);
    for (const auto& entry : fs::directory_iterator(fs::path(P2Q_BINARY_DIR) / "bin" / u8"定额_建筑2005")) {
        fs::copy_file(entry.path(), library / entry.path().filename());
    }
    fields_.ruleSet = RuleSet::Building2005;
    test::SourceFileLayout layout;
    layout.bills = {{1, "010101001001", "", "x", "", "", 10, "1", "010101001001"},
                    {2, "", "01010012", "y", std::nullopt, "", 5, "1", "01010012"}};
    layout.quotas = {{1, "01010012", "y", "", std::nullopt, 5, "1"}};
    layout.textQuantities = true;  // the imports refuse a text column XL
    test::WriteSourceFile(dir_ / "source.tdb", layout);
    // Kept to mend the library later. Until then two things are wrong at once, the library's table
    // and the source's text column, and the message tells which is reported first.
    const std::string items = test::ReadFileBytes(library / u8"项目库.DB");
    test::WriteFileBytes(library / u8"项目库.DB", "garbage");
    // Both ways of importing have to let the library's error go first. The basis of the last
    // round, "定额", stays set for the runs after the loop.
    for (const char* basis : {"清单", "定额"}) {
        SCOPED_TRACE(basis);
        fields_.quantityBasis = Cp936FromUtf8(basis);
        messages_.shown.clear();
        EXPECT_EQ(Run().status, ImportStatus::Failed);
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_NE(messages_.shown[0].find("项目库"), std::string::npos) << messages_.shown[0];
        EXPECT_FALSE(fs::exists(dir_ / "projects" / "A001"));
    }
    // With the library whole, the import's own error.
    test::WriteFileBytes(library / u8"项目库.DB", items);
    messages_.shown.clear();
    EXPECT_EQ(Run().status, ImportStatus::Failed);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_NE(messages_.shown[0].find("XL"), std::string::npos) << messages_.shown[0];

    // The mixes are coded by the first run that gets to the library: drop that coding and run
    // without importing.
    ASSERT_TRUE(ParadoxTable::Open(SystemPath(library), "资源库"_cp).FindField("PbVa") >= 0);
    // Copies the sample files over the coded ones, which takes the added field PbVa away again.
    for (const auto& entry : fs::directory_iterator(fs::path(P2Q_BINARY_DIR) / "bin" / u8"定额_建筑2005")) {
        fs::copy_file(entry.path(), library / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    // FindField gives a negative number for a field that is not there. This makes sure that the
    // last check sees the work of the coming run and not of an earlier one.
    ASSERT_LT(ParadoxTable::Open(SystemPath(library), "资源库"_cp).FindField("PbVa"), 0);
    // The source still has its text column XL, but a run that leaves the items out does not trip
    // over it and succeeds.
    fields_.importItems = false;
    fields_.importFormulas = true;
    messages_.shown.clear();
    EXPECT_EQ(Run().status, ImportStatus::Succeeded);
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_GE(ParadoxTable::Open(SystemPath(library), "资源库"_cp).FindField("PbVa"), 0);
}

}  // namespace
}  // namespace p2q
