#pragma once
// The main window in Win32, on the same seams as the Qt face (app/gui/form_main.h, which lists
// what each control is and does): the source area, the target area and the button area stacked
// from the top, the controls at their designed places and in their designed tab order. Each
// control is a child of the window itself; its identifier (form_main_ids.h) stands for its name.

#include <windows.h>

#include <string>

#include "app/form_main_common.h"
#include "app/win32/win32_ui.h"

namespace p2q::win32 {

class TFormMain {
public:
    // Builds the window and runs its start-up (save-path discovery, combo filling); not yet shown.
    explicit TFormMain(FormMainSeams seams);
    ~TFormMain();
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    // Shows the window and puts the keyboard focus on the project number.
    void Show(int showCommand);

    HWND Handle = nullptr;
    HWND GroupBox1 = nullptr, Label7 = nullptr, EditGclFile = nullptr, SpeedButton2 = nullptr,
         SpeedButton4 = nullptr, Label3 = nullptr, EditGjFile = nullptr, SpeedButton1 = nullptr,
         SpeedButton5 = nullptr, Label10 = nullptr, CmbDeGz = nullptr, Label5 = nullptr,
         CmbGclGz = nullptr;
    HWND GroupBox2 = nullptr, Label12 = nullptr, CmbVersion = nullptr, Label1 = nullptr,
         CmbQdGcPath = nullptr, SpbSelPath = nullptr, Label9 = nullptr, EditGcBh = nullptr,
         Label2 = nullptr, CheckBox1 = nullptr, CheckBox2 = nullptr;
    HWND Panel1 = nullptr, SpdLoad = nullptr, SpeedButton3 = nullptr;

    // Handlers, as the controls run them.
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpbSelPathClick();
    void CmbVersionChange();
    void CmbDeGzChange();
    void SpdLoadClick();
    void SpeedButton3Click();
    // Selects the first save path of the rule set at `index`; nothing changes when none matches.
    void SelectSavePathForRuleSet(int index);

    // True while the import command runs: its button is disabled meanwhile.
    bool ImportRunning() const;
    // The fields that the import command reads, taken from the controls.
    ImportFields Fields() const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle_(UINT message, WPARAM wParam, LPARAM lParam);
    void BuildControls();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void Command(int id, int notification);
    void SelectSavePath(int index);
    void FitSavePathList();
    void SetBusy(bool busy);
    void CloseWhenIdle();
    std::optional<std::string> PickFileFor(HWND field, FileDialogRequest request);

    FormMainSeams seams_;
    Win32MessageSink ownMessages_;
    Win32ProgressSink ownProgress_;
    Win32MessagePump ownPump_;
    Ui ui_;
    HFONT font_ = nullptr;
    HWND tips_ = nullptr;
    HICON folderIcon_ = nullptr;
    HWND lastFocus_ = nullptr;  // the control that had the focus when the window was left
    bool detecting_ = false;  // the rule-set detection reads the source file
    bool busy_ = false;       // the busy cursor is shown over the window
    bool closeAfterImport_ = false;
    std::string lastChosenFolder_;  // native, of the last file chosen in a file dialog
};

}  // namespace p2q::win32
