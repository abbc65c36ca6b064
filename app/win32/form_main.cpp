#include "app/win32/form_main.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <future>
#include <stdexcept>

#include "app/startup/rule_set_selection.h"
#include "app/startup/save_path_discovery.h"
#include "app/startup/windows_path.h"
#include "app/win32/form_main_ids.h"
#include "app/win32/pub_progress.h"
#include "app/win32/win32_text.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q::win32 {

namespace {

// The designed window: outer size 572 x 401 at 521, 256. Three areas are stacked from the top:
// the source area (153 high), the target area (160 high) and the button area, which takes what
// the frame leaves below them. The areas follow the client width.
constexpr int kOuterWidth = 572;
constexpr int kOuterHeight = 401;
constexpr int kDesignedLeft = 521;
constexpr int kDesignedTop = 256;
constexpr int kSourceAreaTop = 0;
constexpr int kSourceAreaHeight = 153;
constexpr int kTargetAreaTop = kSourceAreaHeight;
constexpr int kTargetAreaHeight = 160;
constexpr int kButtonAreaTop = kSourceAreaHeight + kTargetAreaHeight;
// A combo box is 21 high closed; its list items are 13 high.
constexpr int kComboHeight = 21;
constexpr int kComboItemHeight = 13;
constexpr int kComboListHeight = 160;

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

RECT WorkArea() {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// Speed buttons take no keyboard focus: a click leaves it where it was.
LRESULT CALLBACK SpeedButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT_PTR, DWORD_PTR) {
    if (message == WM_SETFOCUS) {
        const HWND previous = reinterpret_cast<HWND>(wParam);
        if (previous && IsWindow(previous) && previous != button) SetFocus(previous);
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(button, SpeedButtonProc, 0);
    return DefSubclassProc(button, message, wParam, lParam);
}

void SetFont(HWND control, HFONT font) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

SIZE TextExtent(HWND control, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

// Every item of a combo box, as system texts.
std::vector<std::string> ComboItems(HWND combo) {
    std::vector<std::string> items;
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
        items.push_back(SystemFromWide(text));
    }
    return items;
}

void FillCombo(HWND combo, const std::vector<std::string>& items, int selected) {
    for (const std::string& item : items) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int ComboIndex(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// The result of `work`, run on a thread of its own while this thread goes on handling its
// messages, so that the window stays painted and answers.
template <typename Work>
auto RunBesideMessageLoop(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpWaitingMessages();
    }
    return result.get();
}

void RegisterFormClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormMainClass;
    RegisterClassExW(&windowClass);
}

// The folder glyph of the browse buttons, 16 x 16: a yellow folder with its tab, outlined, drawn
// here so that it looks the same wherever the program runs.
HICON FolderIcon() {
    const int size = Scaled(16);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP colour = CreateCompatibleBitmap(screen, size, size);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ReleaseDC(nullptr, screen);
    auto at = [&](int designed) { return MulDiv(designed, size, 16); };
    // The mask: white (transparent) everywhere but on the folder.
    HGDIOBJ old = SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, WHITENESS);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, at(1), at(3), at(7), at(6));
    Rectangle(dc, at(1), at(5), at(15), at(14));
    // The picture: black where transparent, the folder in yellow with a brown outline.
    SelectObject(dc, colour);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
    HBRUSH yellow = CreateSolidBrush(RGB(0xF0, 0xC8, 0x50));
    HPEN brown = CreatePen(PS_SOLID, 1, RGB(0x90, 0x68, 0x10));
    SelectObject(dc, yellow);
    SelectObject(dc, brown);
    Rectangle(dc, at(1), at(3), at(7), at(6));
    Rectangle(dc, at(1), at(5), at(15), at(14));
    SelectObject(dc, old);
    DeleteObject(yellow);
    DeleteObject(brown);
    DeleteDC(dc);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

}  // namespace

TFormMain::TFormMain(FormMainSeams seams)
    : seams_(std::move(seams)),
      ui_{seams_.messages ? *seams_.messages : ownMessages_,
          seams_.progress ? *seams_.progress : ownProgress_,
          seams_.pump ? *seams_.pump : ownPump_} {
    RegisterFormClass(&TFormMain::WindowProc);
    static const wchar_t* const faces[] = {L"Microsoft YaHei", L"微软雅黑", L"SimSun", L"宋体", nullptr};
    font_ = ChineseFont(12, faces);
    // The designed place, kept on the screen's work area.
    const RECT area = WorkArea();
    const int width = Scaled(kOuterWidth);
    const int height = Scaled(kOuterHeight);
    const int left = std::clamp<int>(Scaled(kDesignedLeft), area.left, std::max(area.left, area.right - width));
    const int top = std::clamp<int>(Scaled(kDesignedTop), area.top, std::max(area.top, area.bottom - height));
    Handle = CreateWindowExW(WS_EX_CONTROLPARENT, kFormMainClass, Wide(ApplicationTitleText()).c_str(),
                             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                             left, top, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!Handle) throw std::runtime_error("CreateWindowExW failed for the main window");
    SetMessageOwner(Handle);
    BuildControls();
    AddDialogWindow(Handle);
    FormCreate();
}

TFormMain::~TFormMain() {
    FormDestroy();
    RemoveDialogWindow(Handle);
    SetMessageOwner(nullptr);
    if (IsWindow(Handle)) DestroyWindow(Handle);
    DeleteObject(font_);
    if (folderIcon_) DestroyIcon(folderIcon_);
}

// Children are created in the designed tab order (their stacking order is the tab order), the
// controls without a tab stop after them and the areas last, below everything they hold.
void TFormMain::BuildControls() {
    RECT client;
    GetClientRect(Handle, &client);
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    auto make = [&](const wchar_t* windowClass, int id, const std::string& text, DWORD style,
                    DWORD extended, int areaTop, int left, int top, int width, int height) {
        HWND control = CreateWindowExW(extended, windowClass, Wide(text).c_str(), kChildStyle | style,
                                       Scaled(left), Scaled(areaTop + top), Scaled(width),
                                       Scaled(height), Handle,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                       nullptr);
        SetFont(control, font_);
        return control;
    };
    auto edit = [&](int id, int areaTop, int left, int top, int width) {
        return make(L"EDIT", id, "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, areaTop, left, top,
                    width, 21);
    };
    auto combo = [&](int id, int areaTop, int left, int top, int width, bool editable) {
        HWND control = make(L"COMBOBOX", id, "",
                            WS_TABSTOP | WS_VSCROLL | (editable ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST),
                            0, areaTop, left, top, width, kComboHeight + kComboListHeight);
        // The items of the list have their designed height.
        SendMessageW(control, CB_SETITEMHEIGHT, 0, Scaled(kComboItemHeight));
        // The closed box is its field and the field's frame, whose size each system counts its own
        // way (Wine's field reads back 2 higher than it was set): the height asked for is
        // corrected by what the closed box is off, until it fits.
        LPARAM field = SendMessageW(control, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        for (int attempt = 0; attempt < 3; ++attempt) {
            RECT closed;
            GetWindowRect(control, &closed);
            const int off = Scaled(kComboHeight) - static_cast<int>(closed.bottom - closed.top);
            if (off == 0) break;
            field = std::max<LPARAM>(1, field + off);
            SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        }
        return control;
    };
    auto label = [&](int id, const std::string& text, int areaTop, int left, int top) {
        HWND control = make(L"STATIC", id, text, SS_LEFT | SS_NOPREFIX, 0, areaTop, left, top, 1, 1);
        const SIZE size = TextExtent(control, font_, Wide(text));
        SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return control;
    };
    auto speedButton = [&](int id, const std::string& text, int areaTop, int left, int top, int width,
                           int height) {
        HWND control = make(L"BUTTON", id, text, BS_PUSHBUTTON, 0, areaTop, left, top, width, height);
        SetWindowSubclass(control, SpeedButtonProc, 0, 0);
        return control;
    };
    auto folderButton = [&](int id, const std::string& hint, int areaTop, int left, int top) {
        HWND control = speedButton(id, folderIcon_ ? "" : "...", areaTop, left, top, 23, 22);
        if (folderIcon_) {
            SendMessageW(control, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(folderIcon_));
        }
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = Handle;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        std::wstring text = Wide(hint);
        tool.lpszText = text.data();
        SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return control;
    };
    auto checkBox = [&](int id, const std::string& text, int areaTop, int left, int top, int width,
                        bool checked) {
        HWND control = make(L"BUTTON", id, text, BS_AUTOCHECKBOX | WS_TABSTOP, 0, areaTop, left, top,
                            width, 17);
        SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        return control;
    };

    folderIcon_ = FolderIcon();
    tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle, nullptr,
                            instance, nullptr);

    // Tab order: the source area, then the target area, each in its designed order.
    EditGjFile = edit(kEditGjFile, kSourceAreaTop, 160, 58, 265);
    EditGclFile = edit(kEditGclFile, kSourceAreaTop, 160, 24, 265);
    CmbDeGz = combo(kCmbDeGz, kSourceAreaTop, 160, 86, 267, false);
    CmbGclGz = combo(kCmbGclGz, kSourceAreaTop, 160, 116, 267, false);
    CmbQdGcPath = combo(kCmbQdGcPath, kTargetAreaTop, 160, 52, 272, true);
    EditGcBh = edit(kEditGcBh, kTargetAreaTop, 159, 83, 270);
    CmbVersion = combo(kCmbVersion, kTargetAreaTop, 160, 22, 272, false);
    CheckBox2 = checkBox(kCheckBox2, "导入到算式工程量"_cp, kTargetAreaTop, 316, 123, 139, false);
    CheckBox1 = checkBox(kCheckBox1, "导入到分部分项"_cp, kTargetAreaTop, 169, 123, 128, true);

    Label7 = label(kLabel7, "PKPM算量数据路径："_cp, kSourceAreaTop, 30, 29);
    SpeedButton2 = folderButton(kSpeedButton2, "选择工程量目录"_cp, kSourceAreaTop, 430, 21);
    SpeedButton4 = speedButton(kSpeedButton4, "清 空"_cp, kSourceAreaTop, 456, 21, 60, 22);
    Label3 = label(kLabel3, "PKPM钢筋数据路径："_cp, kSourceAreaTop, 30, 61);
    SpeedButton1 = folderButton(kSpeedButton1, "选择工程量目录"_cp, kSourceAreaTop, 430, 52);
    SpeedButton5 = speedButton(kSpeedButton5, "清 空"_cp, kSourceAreaTop, 455, 52, 60, 22);
    Label10 = label(kLabel10, "定额规则："_cp, kSourceAreaTop, 88, 90);
    Label5 = label(kLabel5, "工程量规则："_cp, kSourceAreaTop, 74, 120);

    Label12 = label(kLabel12, "软件版本："_cp, kTargetAreaTop, 88, 24);
    Label1 = label(kLabel1, "工程保存路径："_cp, kTargetAreaTop, 58, 54);
    SpbSelPath = folderButton(kSpbSelPath, "选择目录"_cp, kTargetAreaTop, 433, 50);
    Label9 = label(kLabel9, "文件名（工程号）："_cp, kTargetAreaTop, 30, 87);
    Label2 = label(kLabel2, "选择文件类型："_cp, kTargetAreaTop, 57, 122);

    SpdLoad = speedButton(kSpdLoad, "导 入"_cp, kButtonAreaTop, 302, 10, 72, 28);
    SpeedButton3 = speedButton(kSpeedButton3, "关  闭"_cp, kButtonAreaTop, 428, 10, 72, 28);

    // The areas: as wide as the client area; the button area takes the rest of its height.
    GroupBox1 = make(L"BUTTON", kGroupBox1, "源文件路径（PKPM算量钢筋软件）"_cp, BS_GROUPBOX, 0, 0, 0, 0, 0, 0);
    GroupBox2 = make(L"BUTTON", kGroupBox2, "目标文件路径（Quelo清单计价软件）"_cp, BS_GROUPBOX, 0, 0, 0, 0, 0, 0);
    Panel1 = make(L"STATIC", kPanel1, "", 0, 0, 0, 0, 0, 0, 0);
    SetWindowPos(GroupBox1, nullptr, 0, Scaled(kSourceAreaTop), clientWidth, Scaled(kSourceAreaHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(GroupBox2, nullptr, 0, Scaled(kTargetAreaTop), clientWidth, Scaled(kTargetAreaHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(Panel1, nullptr, 0, Scaled(kButtonAreaTop), clientWidth,
                 std::max(0, clientHeight - Scaled(kButtonAreaTop)), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFormMain::FormCreate() {
    const SavePathDiscovery found = DiscoverSavePaths(seams_.drives, seams_.executableFolder);
    // Shown as the Quelo software names them, on its drives.
    for (const std::string& item : found.items) {
        SendMessageW(CmbQdGcPath, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(WindowsPathOf(item, seams_.drives)).c_str()));
    }
    FitSavePathList();
    if (found.fromInstallation) {
        SetWindowTextSystem(CmbQdGcPath, WindowsPathOf(found.text, seams_.drives));
    } else if (!found.items.empty()) {
        SelectSavePathForRuleSet(0);
    }
    FillCombo(CmbVersion, VersionItems(), kInitialVersionIndex);
    FillCombo(CmbDeGz, RuleSetItems(), kInitialRuleSetIndex);
    FillCombo(CmbGclGz, QuantityBasisItems(), kInitialQuantityBasisIndex);
}

void TFormMain::Show(int showCommand) {
    ShowWindow(Handle, showCommand);
    UpdateWindow(Handle);
    FormShow();
}

void TFormMain::FormShow() { SetFocus(EditGcBh); }

// The window holds no connection of its own (the import command and the detection close theirs);
// what may outlive a run is the progress window.
void TFormMain::FormDestroy() {
    if (PubProgress) ShowProgress(std::string(), std::string(), 0, 0, 0, ProgressClose);
}

LRESULT CALLBACK TFormMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<TFormMain*>(create->lpCreateParams);
        self->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TFormMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) return self->Handle_(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TFormMain::Handle_(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // An error in a handler is shown and the window stays open.
            try {
                Command(LOWORD(wParam), HIWORD(wParam));
            } catch (const std::exception& error) {
                ui_.messages.ErrorMessage(error.what());
            } catch (...) {
                ui_.messages.ErrorMessage("未知错误"_cp);
            }
            return 0;
        case WM_SETCURSOR:
            if (busy_ && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_CTLCOLORSTATIC: {
            // Labels on the window's face colour.
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_ACTIVATE:
            // The focus comes back to the control that had it when the window was left (for a
            // message box, a dialog or another program).
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(Handle, focus)) lastFocus_ = focus;
            } else if (lastFocus_ && IsWindow(lastFocus_)) {
                SetFocus(lastFocus_);
                return 0;
            }
            break;
        case WM_CLOSE:
            // While an import or a detection runs, its loop is still on the stack: the window
            // closes when it returns.
            if (ImportRunning() || detecting_) {
                closeAfterImport_ = true;
                return 0;
            }
            DestroyWindow(Handle);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

void TFormMain::Command(int id, int notification) {
    switch (id) {
        case kSpeedButton1:
            if (notification == BN_CLICKED) SpeedButton1Click();
            break;
        case kSpeedButton2:
            if (notification == BN_CLICKED) SpeedButton2Click();
            break;
        case kSpeedButton4:
            if (notification == BN_CLICKED) SpeedButton4Click();
            break;
        case kSpeedButton5:
            if (notification == BN_CLICKED) SpeedButton5Click();
            break;
        case kSpbSelPath:
            if (notification == BN_CLICKED) SpbSelPathClick();
            break;
        case kSpdLoad:
            if (notification == BN_CLICKED) SpdLoadClick();
            break;
        case kSpeedButton3:
            if (notification == BN_CLICKED) SpeedButton3Click();
            break;
        // Only the user's picks steer the other selections: the program's own selections send no
        // notification.
        case kCmbVersion:
            if (notification == CBN_SELCHANGE) CmbVersionChange();
            break;
        case kCmbDeGz:
            if (notification == CBN_SELCHANGE) CmbDeGzChange();
            break;
        default:
            break;  // Enter and Esc of the keyboard navigation do nothing here
    }
}

void TFormMain::SetBusy(bool busy) {
    busy_ = busy;
    POINT cursor;
    GetCursorPos(&cursor);
    if (WindowFromPoint(cursor) == Handle || IsChild(Handle, WindowFromPoint(cursor))) {
        SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
    }
}

void TFormMain::CloseWhenIdle() {
    if (closeAfterImport_) PostMessageW(Handle, WM_CLOSE, 0, 0);
}

std::optional<std::string> TFormMain::PickFileFor(HWND field, FileDialogRequest request) {
    request.startFolder = StartFolderFor(WindowText(field), lastChosenFolder_, seams_.drives);
    auto chosen = seams_.pickFile(request);
    if (chosen) lastChosenFolder_ = ExtractFilePath(*chosen);
    return chosen;
}

void TFormMain::SpeedButton1Click() {
    const auto chosen = PickFileFor(EditGjFile, RebarFileRequest());
    if (chosen) SetWindowTextSystem(EditGjFile, WindowsPathOf(*chosen, seams_.drives));
}

void TFormMain::SpeedButton2Click() {
    if (detecting_ || ImportRunning()) return;
    const auto chosen = PickFileFor(EditGclFile, SourceFileRequest());
    if (!chosen) return;
    SetWindowTextSystem(EditGclFile, WindowsPathOf(*chosen, seams_.drives));
    if (!seams_.detectRuleSet) return;
    // The detection reads the file: the window goes on answering meanwhile, busy, starting no
    // import and no other detection.
    detecting_ = true;
    SetBusy(true);
    struct Done {
        TFormMain& form;
        ~Done() {
            form.detecting_ = false;
            form.SetBusy(false);
            form.CloseWhenIdle();
        }
    } done{*this};
    const std::optional<RuleSetGuess> guess = DetectShowingErrors(
        seams_, ui_.messages, *chosen, [](const std::function<RuleSetGuess()>& work) { return RunBesideMessageLoop(work); });
    if (!guess) return;
    const int ruleSet = RuleSetIndex(guess->ruleSet);
    SendMessageW(CmbDeGz, CB_SETCURSEL, static_cast<WPARAM>(ruleSet), 0);
    SendMessageW(CmbVersion, CB_SETCURSEL, static_cast<WPARAM>(VersionIndexForRuleSet(ruleSet)), 0);
    SelectSavePathForRuleSet(ruleSet);
}

void TFormMain::SpeedButton4Click() { SetWindowTextW(EditGclFile, L""); }

void TFormMain::SpeedButton5Click() { SetWindowTextW(EditGjFile, L""); }

// The chooser starts at the current save path.
void TFormMain::SpbSelPathClick() {
    std::string path = WindowText(CmbQdGcPath);
    if (!seams_.browseForFolder(SavePathChooserTitle(), std::string(kSavePathChooserRoot), path)) return;
    if (Trim(path).empty()) return;
    SendMessageW(CmbQdGcPath, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(Wide(path).c_str()));
    FitSavePathList();
    SelectSavePath(0);
}

// The list opens wide enough for its longest path, whatever the width of the field.
void TFormMain::FitSavePathList() {
    int widest = 0;
    for (const std::string& item : ComboItems(CmbQdGcPath)) {
        widest = std::max<int>(widest, TextExtent(CmbQdGcPath, font_, Wide(item)).cx);
    }
    SendMessageW(CmbQdGcPath, CB_SETDROPPEDWIDTH,
                 static_cast<WPARAM>(widest + Scaled(8) + GetSystemMetrics(SM_CXVSCROLL)), 0);
}

void TFormMain::CmbVersionChange() {
    SendMessageW(CmbDeGz, CB_SETCURSEL, static_cast<WPARAM>(RuleSetIndexForVersion(ComboIndex(CmbVersion))), 0);
    SelectSavePathForRuleSet(ComboIndex(CmbDeGz));
}

void TFormMain::CmbDeGzChange() {
    SendMessageW(CmbVersion, CB_SETCURSEL, static_cast<WPARAM>(VersionIndexForRuleSet(ComboIndex(CmbDeGz))), 0);
    SelectSavePathForRuleSet(ComboIndex(CmbDeGz));
}

void TFormMain::SelectSavePathForRuleSet(int index) {
    const int found = SavePathIndexForRuleSet(ComboItems(CmbQdGcPath), index);
    if (found >= 0) SelectSavePath(found);
}

// A long path shows its beginning, where the drive and the version are.
void TFormMain::SelectSavePath(int index) {
    SendMessageW(CmbQdGcPath, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(CmbQdGcPath, CB_SETEDITSEL, 0, MAKELPARAM(0, 0));
}

ImportFields TFormMain::Fields() const {
    ImportFields fields;
    fields.sourceFile = WindowText(EditGclFile);
    fields.ruleSet = RuleSetAt(ComboIndex(CmbDeGz));
    fields.quantityBasis = WindowText(CmbGclGz);
    fields.savePath = WindowText(CmbQdGcPath);
    fields.projectNumber = WindowText(EditGcBh);
    fields.importItems = SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED;
    fields.importFormulas = SendMessageW(CheckBox2, BM_GETCHECK, 0, 0) == BST_CHECKED;
    fields.executableFolder = seams_.executableFolder;
    fields.drives = seams_.drives;
    return fields;
}

bool TFormMain::ImportRunning() const { return !IsWindowEnabled(SpdLoad); }

void TFormMain::SpdLoadClick() {
    // The import lets messages through while it works. Its button is disabled meanwhile, so a
    // second click is not delivered and a call that reaches this handler does nothing; the command
    // itself refuses to start twice whoever calls it. No import starts while the rule-set
    // detection reads a file.
    if (ImportRunning() || detecting_ || !seams_.runImport) return;
    EnableWindow(SpdLoad, FALSE);
    // Busy over the main window only: the progress window and the messages answer as usual.
    SetBusy(true);
    PumpNextTime();
    try {
        seams_.runImport(Fields(), ui_);
    } catch (const std::exception& error) {
        ui_.messages.ErrorMessage(error.what());
    } catch (...) {
        ui_.messages.ErrorMessage("未知错误"_cp);
    }
    SetBusy(false);
    // A run that ended early may have left its progress window open.
    if (PubProgress) ShowProgress(std::string(), std::string(), 0, 0, 0, ProgressClose);
    EnableWindow(SpdLoad, TRUE);
    CloseWhenIdle();
}

void TFormMain::SpeedButton3Click() { PostMessageW(Handle, WM_CLOSE, 0, 0); }

}  // namespace p2q::win32
