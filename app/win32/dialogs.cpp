/*
 * Wraps the Windows file dialog and the shell's folder browser, converting system texts to wide
 * ones on the way in and back on the way out. The file picker reduces a multiple selection to its
 * first file. The folder browser turns its root and start texts into shell items, hands the start
 * item to a callback that selects it once the window exists, and then frees what the shell
 * allocated.
 */
#include "app/win32/dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "app/win32/win32_text.h"

namespace p2q::win32 {

namespace {

// "description|pattern|..." as the dialog wants it: the parts separated and ended by a null.
std::wstring DialogFilter(const std::string& filter) {
    std::wstring wide = Wide(filter);
    for (wchar_t& character : wide) {
        if (character == L'|') character = L'\0';
    }
    // The first null ends the last pattern, the second ends the list: "Text|*.txt" becomes Text,
    // null, *.txt, null, null.
    wide.push_back(L'\0');
    wide.push_back(L'\0');
    return wide;
}

// Where the browser opens, and which item it selects then.
int CALLBACK BrowserCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        RECT place;
        GetWindowRect(browser, &place);
        // A third of the free space goes to the left: a browser 330 wide on a 1920 screen starts
        // at (1920 - 330) / 3 = 530.
        const int left = (GetSystemMetrics(SM_CXSCREEN) - (place.right - place.left)) / 3;
        const int top = (GetSystemMetrics(SM_CYSCREEN) - (place.bottom - place.top)) / 3;
        SetWindowPos(browser, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The start item, given as an item, not as a path.
        SendMessageW(browser, BFFM_SETSELECTIONW, FALSE, data);
    } else if (message == BFFM_SELCHANGED) {
        // Enables OK for whatever item is selected, so an item without a folder path may come back
        // and the caller has to handle it.
        SendMessageW(browser, BFFM_ENABLEOK, 0, TRUE);
    }
    return 0;
}

// The item that `displayName` names below the desktop, or null.
LPITEMIDLIST ParseItem(IShellFolder* desktop, HWND owner, const std::wstring& displayName) {
    if (displayName.empty()) return nullptr;
    // ParseDisplayName takes a writable buffer, hence the copy. The caller owns the returned item
    // and frees it with the shell's allocator.
    std::wstring text = displayName;
    LPITEMIDLIST item = nullptr;
    ULONG eaten = 0;
    if (FAILED(desktop->ParseDisplayName(owner, nullptr, text.data(), &eaten, &item, nullptr))) {
        return nullptr;
    }
    return item;
}

}  // namespace

std::optional<std::string> PickFile(const FileDialogRequest& request) {
    const std::wstring filter = DialogFilter(request.filter);
    const std::wstring title = Wide(request.title);
    std::wstring extension = Wide(request.defaultExtension);
    // Windows expects the default extension without its dot: ".txt" becomes "txt".
    if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
    const std::wstring startFolder = Wide(request.startFolder);
    // Room for several chosen files: the folder, then each name, each ended by a null.
    std::vector<wchar_t> chosen(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetActiveWindow();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.lpstrInitialDir = startFolder.empty() ? nullptr : startFolder.c_str();
    // OFN_EXPLORER makes a multiple selection come back separated by nulls, which the parsing
    // below relies on.
    dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR |
                   OFN_HIDEREADONLY | OFN_ENABLESIZING;
    // Zero means a cancel or an error, such as a selection too long for the buffer; both give no
    // file.
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    // One file: its full path. Several: the folder, then the names.
    const std::wstring first(chosen.data());
    const wchar_t* next = chosen.data() + first.size() + 1;
    // The buffer was filled with nulls, so a second null right after the first text means a single
    // file.
    if (*next == L'\0') return SystemFromWide(first);
    std::wstring path = first;
    // A drive root such as "C:\" already ends in a backslash; other folders do not.
    if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
    path += next;
    return SystemFromWide(path);
}

bool BrowseForFolder(const std::string& title, const std::string& root, std::string& path) {
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator) return false;
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) {
        allocator->Release();
        return false;
    }
    HWND owner = GetActiveWindow();
    // This buffer serves twice, for the item's display name and then for its full path, so it
    // needs MAX_PATH characters.
    auto* displayName = static_cast<wchar_t*>(allocator->Alloc(MAX_PATH * sizeof(wchar_t)));
    const std::wstring wideTitle = Wide(title);
    // A text that cannot be parsed gives null, which as root means the desktop and as start item
    // means no preselection.
    LPITEMIDLIST rootItem = ParseItem(desktop, owner, Wide(root));
    LPITEMIDLIST startItem = ParseItem(desktop, owner, Wide(path));
    bool chose = false;
    if (displayName) {
        displayName[0] = L'\0';
        BROWSEINFOW browse{};
        browse.hwndOwner = owner;
        browse.pidlRoot = rootItem;
        browse.pszDisplayName = displayName;
        browse.lpszTitle = wideTitle.c_str();
        browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        browse.lpfn = BrowserCallback;
        // The callback receives this as `data`, so the start item must stay allocated until the
        // browser returns.
        browse.lParam = reinterpret_cast<LPARAM>(startItem);
        LPITEMIDLIST chosenItem = SHBrowseForFolderW(&browse);
        if (chosenItem) {
            // An item without a file-system path leaves the path empty.
            if (!SHGetPathFromIDListW(chosenItem, displayName)) displayName[0] = L'\0';
            allocator->Free(chosenItem);
            path = SystemFromWide(displayName);
            // True even when the path came out empty, so callers must check the text too.
            chose = true;
        }
        allocator->Free(displayName);
    }
    if (startItem) allocator->Free(startItem);
    if (rootItem) allocator->Free(rootItem);
    desktop->Release();
    // The allocator goes last because the items and the buffer are freed through it.
    allocator->Release();
    return chose;
}

}  // namespace p2q::win32
