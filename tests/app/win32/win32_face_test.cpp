// The Win32 face in its own process, with fakes in place of the import command, the detection and
// the dialogs: the progress window by its rules, and the main window's handlers on the seams. The
// windows need a display: scripts/win32-window-smoke.sh runs this program under Xvfb.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/form_main.h"
#include "app/win32/pub_progress.h"
#include "app/win32/win32_text.h"
#include "app/win32/win32_ui.h"
#include "platform/text/codepage.h"

namespace p2q::win32 {
namespace {

// Window texts arrive in code page 936; as UTF-8 they compare directly with the literals of this
// source.
std::string Text(HWND window) { return Utf8FromCp936(WindowText(window)); }

// Long enough for the progress window to show what a step holds.
void AfterShowInterval() { std::this_thread::sleep_for(TPubProgress::kShowInterval + std::chrono::milliseconds(10)); }

// Both bar readers go through PubProgress and so need an open progress window.
int BarPosition() { return static_cast<int>(SendMessageW(PubProgress->ProgressBar1, PBM_GETPOS, 0, 0)); }
// With FALSE as its first argument PBM_GETRANGE returns the upper limit of the range, with TRUE
// the lower one.
int BarMaximum() { return static_cast<int>(SendMessageW(PubProgress->ProgressBar1, PBM_GETRANGE, FALSE, 0)); }

class ProgressWindow : public ::testing::Test {
protected:
    // PubProgress is shared by all tests of the process, so a window left open by a failed
    // assertion would reach the next test. Closing when none is open does nothing.
    void TearDown() override { ShowProgress("", "", 0, 0, 0, ProgressClose); }
};

TEST_F(ProgressWindow, StepAndCloseWithoutAWindowDoNothing) {
    EXPECT_FALSE(ShowProgress("", "1", 1, 10, 2, ProgressStep));
    EXPECT_FALSE(ShowProgress("", "", 1, 10, 2, ProgressClose));
    EXPECT_EQ(PubProgress, nullptr);
}

TEST_F(ProgressWindow, OpensOnTopCentredWithItsCaptionAndWithoutItsCancelButton) {
    ASSERT_TRUE(ShowProgress("正在导入,请稍候..."_cp, "", 1, 41, 1, ProgressOpen));
    ASSERT_NE(PubProgress, nullptr);
    HWND window = PubProgress->Handle;
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(Text(window), "正在导入,请稍候...");
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU);  // no close, minimise or maximise box
    EXPECT_FALSE(IsWindowVisible(PubProgress->BitBtn1));
    EXPECT_EQ(Text(PubProgress->Label1), "正在处理");
    EXPECT_EQ(Text(PubProgress->Label3), "工作进度");
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.bottom - outer.top, Scaled(80));
    // Half of what the screen has left beside the window, in whole pixels; the test has to round
    // down in the same way as the window's own placing.
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
    // The bar counts from the base: 41 - 1 gives the maximum 40, and the opening position 1 - 1
    // gives 0.
    EXPECT_EQ(BarMaximum(), 40);
    EXPECT_EQ(BarPosition(), 0);
}

TEST_F(ProgressWindow, StepsMoveTheLabelAndTheBarFromTheBase) {
    ASSERT_TRUE(ShowProgress("c", "", 1, 41, 1, ProgressOpen));
    // Position 11 from base 1 puts the bar at 10.
    ASSERT_TRUE(ShowProgress("c", "11", 1, 41, 11, ProgressStep));
    AfterShowInterval();
    EXPECT_EQ(Text(PubProgress->LabelText), "11");
    EXPECT_EQ(BarPosition(), 10);
    // Position 0 changes only the label.
    ASSERT_TRUE(ShowProgress("c", "x", 1, 41, 0, ProgressStep));
    AfterShowInterval();
    // The interval since "x" has passed, so "y" is readable at once. Counted from the base,
    // position 0 would be -1; the bar keeps its 10 instead.
    ASSERT_TRUE(ShowProgress("c", "y", 1, 41, 0, ProgressStep));
    EXPECT_EQ(Text(PubProgress->LabelText), "y");
    EXPECT_EQ(BarPosition(), 10);
    // The last step of a pass is shown when the window closes, however soon.
    ASSERT_TRUE(ShowProgress("c", "41", 1, 41, 41, ProgressStep));
    // The handle is kept because PubProgress is null after the close, and the window itself must
    // be gone too.
    HWND window = PubProgress->Handle;
    ASSERT_TRUE(ShowProgress("", "", 1, 1, 41, ProgressClose));
    EXPECT_EQ(PubProgress, nullptr);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ProgressWindow, AnEmptyRangeKeepsTheBarEmpty) {
    // Base and end are both 5, a range of 0. Step 7 would lie 2 beyond the base, yet the bar does
    // not move.
    ASSERT_TRUE(ShowProgress("c", "", 5, 5, 1, ProgressOpen));
    ASSERT_TRUE(ShowProgress("c", "7", 5, 5, 7, ProgressStep));
    AfterShowInterval();
    EXPECT_EQ(BarPosition(), 0);
}

TEST_F(ProgressWindow, ClosedByTheUserItOnlyHidesAndTheStepsStop) {
    ASSERT_TRUE(ShowProgress("c", "", 1, 41, 1, ProgressOpen));
    ASSERT_TRUE(ShowProgress("c", "2", 1, 41, 2, ProgressStep));
    AfterShowInterval();
    // SendMessageW returns only after the window has handled the close, so the effects can be
    // checked right away. PubProgress must outlive it, as later steps read the cancelled state
    // there.
    SendMessageW(PubProgress->Handle, WM_CLOSE, 0, 0);
    ASSERT_NE(PubProgress, nullptr);
    EXPECT_FALSE(IsWindowVisible(PubProgress->Handle));
    EXPECT_EQ(PubProgress->Cancelled, 1);
    AfterShowInterval();
    // The refused step leaves the label at "2" and the bar at 2 - 1 = 1, even after another
    // interval.
    EXPECT_FALSE(ShowProgress("c", "30", 1, 41, 30, ProgressStep));
    AfterShowInterval();
    EXPECT_EQ(Text(PubProgress->LabelText), "2");
    EXPECT_EQ(BarPosition(), 1);
    // Hiding is not closing: the caller still has to end the window with ProgressClose, which
    // succeeds after a cancel too.
    EXPECT_TRUE(ShowProgress("", "", 1, 1, 41, ProgressClose));
    EXPECT_EQ(PubProgress, nullptr);
}

// The main window's handlers, with recorders and fakes on its seams.
struct Recorder : MessageSink {
    std::vector<std::string> shown;  // kind|text (UTF-8)
    // Information boxes are recorded with three fields, kind, caption and text; the other two
    // kinds have no caption.
    void InformationBox(const std::string& text, const std::string& caption) override {
        shown.push_back("information|" + Utf8FromCp936(caption) + "|" + Utf8FromCp936(text));
    }
    void PlainMessage(const std::string& text) override { shown.push_back("plain|" + Utf8FromCp936(text)); }
    void ErrorMessage(const std::string& text) override { shown.push_back("error|" + Utf8FromCp936(text)); }
};

// Tests fill seams_ first and then call Form(), which builds the window on first use. To run with
// other seams, a test resets form_ so that the next Form() builds a new window.
class MainWindow : public ::testing::Test {
protected:
    MainWindow() {
        seams_.messages = &messages_;
        seams_.executableFolder = "C:\\no-such-folder\\";
    }
    TFormMain& Form() {
        if (!form_) form_ = std::make_unique<TFormMain>(seams_);
        return *form_;
    }
    int Index(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

    FormMainSeams seams_;
    Recorder messages_;
    // Declared last and so destroyed first: the window goes while the recorder that its seams
    // point to still exists.
    std::unique_ptr<TFormMain> form_;
};

TEST_F(MainWindow, TheImportReadsTheControlsAndDoesNotStartTwice) {
    std::vector<ImportFields> runs;
    bool runningMeanwhile = false;
    seams_.runImport = [&](const ImportFields& fields, Ui& ui) {
        runs.push_back(fields);
        // Read from inside the import, since both the running flag and the disabled button are
        // over once SpdLoadClick returns.
        runningMeanwhile = Form().ImportRunning() && !IsWindowEnabled(Form().SpdLoad);
        // If this click got through, the fake would call itself again without end; the single
        // entry in `runs` shows that it did not.
        Form().SpdLoadClick();  // a second click while the first runs does nothing
        ui.pump.ProcessMessages();
        return ImportOutcome{ImportStatus::Succeeded, {}};
    };
    TFormMain& form = Form();
    SetWindowTextSystem(form.EditGclFile, "D:\\工程\\办公楼.tdb"_cp);
    SetWindowTextSystem(form.CmbQdGcPath, "D:\\保存"_cp);
    SetWindowTextSystem(form.EditGcBh, "A001"_cp);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the window's handlers for a pick do not run and the
    // other fields keep what was set above.
    SendMessageW(form.CmbDeGz, CB_SETCURSEL, 1, 0);
    SendMessageW(form.CmbGclGz, CB_SETCURSEL, 0, 0);
    // The two boxes get opposite states, so that fields read from the wrong box would show.
    SendMessageW(form.CheckBox1, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(form.CheckBox2, BM_SETCHECK, BST_CHECKED, 0);
    form.SpdLoadClick();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runningMeanwhile);
    EXPECT_FALSE(form.ImportRunning());
    const ImportFields& fields = runs[0];
    EXPECT_EQ(Utf8FromCp936(fields.sourceFile), "D:\\工程\\办公楼.tdb");
    EXPECT_EQ(fields.ruleSet, RuleSet::Building2005);
    EXPECT_EQ(Utf8FromCp936(fields.quantityBasis), "清单");
    EXPECT_EQ(Utf8FromCp936(fields.savePath), "D:\\保存");
    EXPECT_EQ(fields.projectNumber, "A001");
    EXPECT_FALSE(fields.importItems);
    EXPECT_TRUE(fields.importFormulas);
    EXPECT_EQ(fields.executableFolder, "C:\\no-such-folder\\");
}

TEST_F(MainWindow, AnErrorThatEndsTheImportIsShownAndTheWindowStays) {
    // The exception must not leave SpdLoadClick: its text goes to the message sink, and the
    // running state is taken back so that another import can start.
    seams_.runImport = [](const ImportFields&, Ui&) -> ImportOutcome { throw std::runtime_error("boom"); };
    Form().SpdLoadClick();
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"error|boom"}));
    EXPECT_TRUE(IsWindow(Form().Handle));
    EXPECT_FALSE(Form().ImportRunning());
}

TEST_F(MainWindow, ClosingDuringTheImportClosesWhenItEnds) {
    bool stillOpenMeanwhile = false;
    seams_.runImport = [&](const ImportFields&, Ui& ui) {
        // The close request is handled in the middle of the import. Destroying the window here
        // would pull it away from under the running SpdLoadClick, so it has to be put off.
        SendMessageW(Form().Handle, WM_CLOSE, 0, 0);
        stillOpenMeanwhile = IsWindow(Form().Handle);
        ui.pump.ProcessMessages();
        return ImportOutcome{ImportStatus::Succeeded, {}};
    };
    Form().SpdLoadClick();
    EXPECT_TRUE(stillOpenMeanwhile);
    // Lets messages queued by the end of the import run before the window is checked.
    PumpWaitingMessages();
    EXPECT_FALSE(IsWindow(Form().Handle));
    MSG quit;
    // PM_REMOVE also takes WM_QUIT off this thread's queue, where it would otherwise end the
    // message loop of a later test.
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // the program ends
}

TEST_F(MainWindow, AChosenSourceFileSetsTheRuleSetItsDetectionGuesses) {
    std::vector<FileDialogRequest> asked;
    seams_.pickFile = [&](const FileDialogRequest& request) {
        asked.push_back(request);
        return std::optional<std::string>("C:\\工程\\旧.tdb"_cp);
    };
    std::string detected;
    seams_.detectRuleSet = [&](std::string_view file) {
        // Copied, because the view need not be valid after the call.
        detected = std::string(file);
        RuleSetGuess guess;
        guess.ruleSet = RuleSet::Building2005;
        return guess;
    };
    TFormMain& form = Form();
    form.SpeedButton2Click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].defaultExtension, ".tdb");
    EXPECT_EQ(Utf8FromCp936(asked[0].filter), "PKPM工程量接口文件(*.tdb)|*.tdb");
    EXPECT_EQ(Utf8FromCp936(asked[0].title), "打开PKPM算量工程文件");
    EXPECT_EQ(Utf8FromCp936(detected), "C:\\工程\\旧.tdb");
    EXPECT_EQ(Text(form.EditGclFile), "C:\\工程\\旧.tdb");
    // The guess Building2005 moves both lists: rule set and version each go to index 1.
    EXPECT_EQ(Index(form.CmbDeGz), 1);
    EXPECT_EQ(Index(form.CmbVersion), 1);

    // An unreadable file: the error is shown, the selections stay.
    seams_.detectRuleSet = [](std::string_view) -> RuleSetGuess { throw std::runtime_error("unreadable"); };
    // The window is built anew, so the selections start at 0 again and the index 1 of the first
    // pass cannot hide a change.
    form_.reset();
    TFormMain& again = Form();
    again.SpeedButton2Click();
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{"error|unreadable"}));
    EXPECT_EQ(Index(again.CmbDeGz), 0);
    // The file name stays in its field although its detection failed.
    EXPECT_EQ(Text(again.EditGclFile), "C:\\工程\\旧.tdb");
}

TEST_F(MainWindow, TheFolderChooserPutsTheChosenFolderFirst) {
    struct Case {
        const char* what;
        bool chosen;
        const char* path;  // UTF-8
        int items;         // in the list afterwards
    } cases[] = {
        {"chosen", true, "D:\\新建\\工程", 1},
        {"cancelled", false, "D:\\不要", 0},
        {"blank", true, "  ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        // `path` goes both ways: it comes in with the present text of the save path and goes out
        // with the choice. The return value tells whether there was one.
        seams_.browseForFolder = [&](const std::string& title, const std::string& root, std::string& path) {
            asked = {Utf8FromCp936(title), root, Utf8FromCp936(path)};
            if (c.chosen) path = Cp936FromUtf8(c.path);
            return c.chosen;
        };
        // A new window for each case, so that the folder added by the first case is not counted in
        // the next.
        form_.reset();
        TFormMain& form = Form();
        SetWindowTextSystem(form.CmbQdGcPath, "E:\\现在"_cp);
        form.SpbSelPathClick();
        EXPECT_EQ(asked, (std::vector<std::string>{"选择工程保存路径:", "DESKTOP", "E:\\现在"}));
        EXPECT_EQ(SendMessageW(form.CmbQdGcPath, CB_GETCOUNT, 0, 0), c.items);
        // The item count doubles as the sign of an accepted choice: 1 expects the chosen path, 0
        // the text from before.
        EXPECT_EQ(Text(form.CmbQdGcPath), c.items ? std::string(c.path) : std::string("E:\\现在"));
    }
}

TEST_F(MainWindow, ClearButtonsEmptyTheirFields) {
    TFormMain& form = Form();
    SetWindowTextSystem(form.EditGclFile, "a");
    SetWindowTextSystem(form.EditGjFile, "b");
    form.SpeedButton4Click();
    EXPECT_EQ(Text(form.EditGclFile), "");
    // Each button may clear only its own field, so the other one must still hold "b".
    EXPECT_EQ(Text(form.EditGjFile), "b");
    form.SpeedButton5Click();
    EXPECT_EQ(Text(form.EditGjFile), "");
}

}  // namespace
}  // namespace p2q::win32
