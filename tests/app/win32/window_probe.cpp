// The Win32 window's smoke test, run under Wine by scripts/win32-window-smoke.sh: starts
// pkpm2quelo.exe as a user would, finds its main window, and reads what a user would see: the
// window's caption and size, each control's class, place, size and text, the combo items and
// check marks, the tab order and the focus after start-up. It then drives the window as a user
// would (a version picked, a field cleared, the import pressed with fields missing) and reads the
// answers, takes a picture of the window, closes it, and compares every line with the expected
// ones.
//
//   pkpm2quelo-window-probe.exe PROGRAM.exe EXPECTED.txt ACTUAL.txt PICTURE.bmp SOURCE.tdb
//
// SOURCE.tdb is a copy of the sample source file that the window imports at the end, as project
// "SMOKE1" into the save path of "建筑2013" (the folder must not hold that project yet).
//
// Lines are fields separated by "|"; a "*" in an expected field matches anything. Exit status 0
// when every line matches, 1 when not (the differences on standard output), 2 when the window
// could not be had at all.

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/form_main_ids.h"

namespace {

using p2q::win32::kFormMainControlNames;

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
    return text;
}

// The text of a window of another process, through the message that the system carries across.
std::string TextOf(HWND window) {
    wchar_t buffer[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                        &copied);
    return Utf8(buffer);
}

std::string ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return Utf8(name);
}

const char* NameOf(HWND control) {
    const int id = GetDlgCtrlID(control);
    for (const auto& entry : kFormMainControlNames) {
        if (entry.id == id) return entry.name;
    }
    return "?";
}

struct Found {
    DWORD process;
    const wchar_t* windowClass;
    HWND window;
};

BOOL CALLBACK FindWindowOf(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != found->process || !IsWindowVisible(window)) return TRUE;
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (lstrcmpW(name, found->windowClass) != 0) return TRUE;
    found->window = window;
    return FALSE;
}

// The visible top-level window of class `windowClass` of the process, waited for up to `seconds`.
HWND WaitForWindow(DWORD process, const wchar_t* windowClass, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        Found found{process, windowClass, nullptr};
        EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&found));
        if (found.window) return found.window;
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string ComboItems(HWND combo) {
    std::string items;
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t item[1024] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        if (i > 0) items += ";";
        items += Utf8(item);
    }
    return items;
}

// The place and size of a child in its parent's client area.
RECT PlaceIn(HWND parent, HWND child) {
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

void Controls(HWND form, std::vector<std::string>& lines) {
    for (const auto& entry : kFormMainControlNames) {
        HWND control = GetDlgItem(form, entry.id);
        if (!control) {
            lines.push_back(std::string(entry.name) + "|missing");
            continue;
        }
        const RECT place = PlaceIn(form, control);
        std::ostringstream line;
        line << entry.name << '|' << ClassOf(control) << '|' << place.left << '|' << place.top << '|'
             << place.right - place.left << '|' << place.bottom - place.top << '|' << TextOf(control);
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        line << '|' << ((style & WS_TABSTOP) ? "tab" : "notab");
        if (ClassOf(control) == "ComboBox") {
            line << '|' << ComboItems(control) << '|' << SendMessageW(control, CB_GETCURSEL, 0, 0);
        } else if ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX && ClassOf(control) == "Button") {
            line << '|' << (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked" : "clear");
        }
        lines.push_back(line.str());
    }
}

std::string TabOrder(HWND form) {
    std::string order;
    HWND first = GetNextDlgTabItem(form, nullptr, FALSE);
    HWND control = first;
    for (int i = 0; control && i < 40; ++i) {
        if (i > 0) order += ",";
        order += NameOf(control);
        control = GetNextDlgTabItem(form, control, FALSE);
        if (control == first) break;
    }
    return order;
}

std::string Focused(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info) || !info.hwndFocus) return "none";
    // The edit field of a combo box with one stands for the combo box.
    HWND focus = info.hwndFocus;
    if (GetDlgCtrlID(focus) == 1001 && GetParent(focus)) focus = GetParent(focus);
    return NameOf(focus);
}

// The user picks item `index` of a combo box: the selection, then the notification the combo box
// sends for a pick.
void Pick(HWND form, int id, int index) {
    HWND combo = GetDlgItem(form, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(form, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

std::string Selections(HWND form) {
    return "CmbVersion=" + TextOf(GetDlgItem(form, p2q::win32::kCmbVersion)) +
           "|CmbDeGz=" + TextOf(GetDlgItem(form, p2q::win32::kCmbDeGz)) +
           "|CmbQdGcPath=" + TextOf(GetDlgItem(form, p2q::win32::kCmbQdGcPath));
}

// Presses the import button and reads the message box that answers: its caption, its text and
// whether it has an icon; then presses its OK button.
std::string ImportAnswer(HWND form, DWORD process) {
    PostMessageW(GetDlgItem(form, p2q::win32::kSpdLoad), BM_CLICK, 0, 0);
    HWND box = WaitForWindow(process, L"#32770", 60);
    if (!box) return "no message box";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string text;
    HWND icon = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (ClassOf(child) != "Static") continue;
        if ((style & SS_TYPEMASK) == SS_ICON) {
            icon = child;
        } else if (!TextOf(child).empty()) {
            text = TextOf(child);
        }
    }
    const bool owned = GetWindow(box, GW_OWNER) == form;
    std::string answer = TextOf(box) + "|" + text + "|" + (icon ? "icon" : "no icon") + "|" +
                         (owned ? "owned" : "not owned");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IsWindow(box) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return answer;
}

// Presses the save path's browse button, reads the shell's folder browser that opens (its title
// and whether it lies a third of the way across and down the screen) and confirms it.
std::string FolderBrowser(HWND form, DWORD process) {
    PostMessageW(GetDlgItem(form, p2q::win32::kSpbSelPath), BM_CLICK, 0, 0);
    HWND browser = WaitForWindow(process, L"#32770", 20);
    if (!browser) return "did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RECT place;
    GetWindowRect(browser, &place);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - (place.right - place.left)) / 3;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - (place.bottom - place.top)) / 3;
    const bool third = place.left == left && place.top == top;
    std::string title;
    for (HWND child = GetWindow(browser, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == "Static" && !TextOf(child).empty()) {
            title = TextOf(child);
            break;
        }
    }
    const bool owned = GetWindow(browser, GW_OWNER) == form;
    // The browser selects its start item once its tree is filled, which takes Wine a while on a
    // fresh prefix: confirmed once the selection lies below the top of the tree and stays there.
    HWND tree = nullptr;
    EnumChildWindows(
        browser,
        [](HWND child, LPARAM data) -> BOOL {
            if (ClassOf(child) != "SysTreeView32") return TRUE;
            *reinterpret_cast<HWND*>(data) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&tree));
    if (tree) {
        LRESULT settled = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < giveUp) {
            const LRESULT caret = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
            const LRESULT treeTop = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
            if (caret && caret != treeTop && caret == settled) break;
            settled = caret;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    PostMessageW(browser, WM_COMMAND, IDOK, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IsWindow(browser) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return title + "|" + (third ? "a third across and down" : "elsewhere") + "|" + (owned ? "owned" : "not owned");
}

// The window as it is on the screen, as a 24-bit BMP file.
bool Picture(HWND window, const std::wstring& file) {
    RECT place;
    GetWindowRect(window, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    GdiFlush();
    const DWORD rowBytes = static_cast<DWORD>(((width * 3) + 3) & ~3);
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageBytes;
    std::ofstream out(file.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), imageBytes);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return static_cast<bool>(out);
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) fields.push_back(field);
    if (!line.empty() && line.back() == '|') fields.push_back("");
    return fields;
}

bool Matches(const std::string& expected, const std::string& actual) {
    const auto want = Split(expected);
    const auto have = Split(actual);
    if (want.size() != have.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] != "*" && want[i] != have[i]) return false;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: pkpm2quelo-window-probe PROGRAM.exe EXPECTED.txt ACTUAL.txt PICTURE.bmp SOURCE.tdb\n");
        return 2;
    }
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION program{};
    if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &program)) {
        std::fprintf(stderr, "pkpm2quelo.exe could not be started (error %lu)\n", GetLastError());
        return 2;
    }
    WaitForInputIdle(program.hProcess, 30000);
    HWND form = WaitForWindow(program.dwProcessId, p2q::win32::kFormMainClass, 30);
    if (!form) {
        std::fprintf(stderr, "the main window did not appear\n");
        TerminateProcess(program.hProcess, 3);
        return 2;
    }
    // Painted and idle, as after start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    WaitForInputIdle(program.hProcess, 10000);

    std::vector<std::string> lines;
    RECT outer;
    GetWindowRect(form, &outer);
    RECT client;
    GetClientRect(form, &client);
    lines.push_back("window|" + ClassOf(form) + "|" + std::to_string(outer.left) + "|" + std::to_string(outer.top) +
                    "|" + std::to_string(outer.right - outer.left) + "|" + std::to_string(outer.bottom - outer.top) +
                    "|" + TextOf(form));
    lines.push_back("client|" + std::to_string(client.right) + "|" + std::to_string(client.bottom));
    Controls(form, lines);
    lines.push_back("taborder|" + TabOrder(form));
    lines.push_back("focus|" + Focused(program.dwThreadId));
    const bool pictured = Picture(form, argv[4]);
    lines.push_back(std::string("picture|") + (pictured ? "written" : "not written"));

    // Picking a version picks its rule set and save path; picking a rule set, its version.
    Pick(form, p2q::win32::kCmbVersion, 1);
    lines.push_back("after picking 2012|" + Selections(form));
    Pick(form, p2q::win32::kCmbDeGz, 0);
    lines.push_back("after picking 建筑2013|" + Selections(form));
    // A "清 空" button clears its field and leaves the focus where it was.
    HWND sourceField = GetDlgItem(form, p2q::win32::kEditGclFile);
    SendMessageW(sourceField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"C:\\a.tdb"));
    SendMessageW(GetDlgItem(form, p2q::win32::kSpeedButton4), BM_CLICK, 0, 0);
    lines.push_back("after 清 空|EditGclFile=" + TextOf(sourceField) + "|focus=" + Focused(program.dwThreadId));
    // The folder browser of the save path: its title, its place a third of the way across and down
    // the screen, the current save path selected when it opens; confirming it puts the folder first
    // in the list, selected.
    lines.push_back("folder browser|" + FolderBrowser(form, program.dwProcessId));
    lines.push_back("after the folder browser|CmbQdGcPath=" + TextOf(GetDlgItem(form, p2q::win32::kCmbQdGcPath)) +
                    "|" + ComboItems(GetDlgItem(form, p2q::win32::kCmbQdGcPath)));
    // The import refuses missing fields with its message box.
    lines.push_back("import without project number|" + ImportAnswer(form, program.dwProcessId));
    SendMessageW(GetDlgItem(form, p2q::win32::kEditGcBh), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"A1"));
    SendMessageW(GetDlgItem(form, p2q::win32::kCmbQdGcPath), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    lines.push_back("import without save path|" + ImportAnswer(form, program.dwProcessId));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lines.push_back("focus after the message|" + Focused(program.dwThreadId));

    // A whole import: the progress window while it runs, the completion message, the project.
    SendMessageW(sourceField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[5]));
    SendMessageW(GetDlgItem(form, p2q::win32::kEditGcBh), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"SMOKE1"));
    Pick(form, p2q::win32::kCmbDeGz, 0);
    const std::string savePath = TextOf(GetDlgItem(form, p2q::win32::kCmbQdGcPath));
    lines.push_back("import of the sample|" + ImportAnswer(form, program.dwProcessId));
    const std::wstring project = [&] {
        wchar_t path[1024] = {};
        SendMessageW(GetDlgItem(form, p2q::win32::kCmbQdGcPath), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(path));
        return std::wstring(path) + L"\\SMOKE1\\";
    }();
    const DWORD attributes = GetFileAttributesW(project.c_str());
    lines.push_back("project folder|" + savePath + "\\SMOKE1|" +
                    ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ? "made" : "missing"));
    lines.push_back(std::string("after the import|SpdLoad ") +
                    (IsWindowEnabled(GetDlgItem(form, p2q::win32::kSpdLoad)) ? "enabled" : "disabled") + "|progress window " +
                    (WaitForWindow(program.dwProcessId, p2q::win32::kPubProgressClass, 0) ? "open" : "closed"));

    // Closing the window ends the program.
    PostMessageW(form, WM_CLOSE, 0, 0);
    DWORD exitCode = 259;
    if (WaitForSingleObject(program.hProcess, 15000) == WAIT_OBJECT_0) GetExitCodeProcess(program.hProcess, &exitCode);
    lines.push_back("closed|exit " + std::to_string(exitCode));
    if (exitCode == 259) TerminateProcess(program.hProcess, 3);
    CloseHandle(program.hThread);
    CloseHandle(program.hProcess);

    {
        std::ofstream actual(argv[3], std::ios::binary);
        for (const std::string& line : lines) actual << line << '\n';
    }
    std::vector<std::string> expected;
    {
        std::ifstream in(argv[2], std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            expected.push_back(line);
        }
    }
    int differences = 0;
    for (std::size_t i = 0; i < std::max(expected.size(), lines.size()); ++i) {
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        const std::string have = i < lines.size() ? lines[i] : "(nothing)";
        if (i < expected.size() && i < lines.size() && Matches(want, have)) continue;
        ++differences;
        std::printf("expected: %s\n  actual: %s\n", want.c_str(), have.c_str());
    }
    std::printf("%zu lines compared, %d differ\n", lines.size(), differences);
    return differences == 0 ? 0 : 1;
}
