/*
 * Finds which drive letters lead to a folder here and uses that map to turn Windows paths into
 * native ones. On Linux the letters come from the links of a Wine prefix, on Windows from the
 * drive roots themselves. The map's keys and the letter looked up are both upper case; a key in
 * lower case would not be found. Nothing is cached, so a drive that appears later needs a new map.
 */
#include "app/startup/drive_map.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"

namespace p2q {
namespace fs = std::filesystem;

namespace {

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The separators of a Windows path made native, stepping over two-byte characters: their second
// byte may be 0x5C, which is no separator.
std::string NativeSeparators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A lead byte that ends the text has no partner: it fails the second test and is copied
        // alone, so `++i` cannot run past the end.
        if (IsCp936LeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
            out += c;
            out += text[++i];
        } else {
            out += (c == '\\' || c == '/') ? kPathSeparator : c;
        }
    }
    return out;
}

}  // namespace

DriveMap DriveMapFromWinePrefix(std::string_view prefix) {
    DriveMap drives;
    if (prefix.empty()) return drives;
    const fs::path devices = NativePath(prefix) / "dosdevices";
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const fs::path link = devices / (std::string(1, letter) + ":");
        std::error_code error;
        if (!fs::is_directory(link, error)) continue;
        fs::path folder = fs::canonical(link, error);
        // A failed `canonical` returns an empty path, so the unresolved link stands in for it.
        if (error) folder = link;
        drives[UpperLetter(letter)] = SystemPath(folder);
    }
    return drives;
}

std::string DefaultWinePrefix() {
    // A variable that is set but empty counts as unset.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
        return Cp936FromUtf8(prefix);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return SystemPath(fs::path(home) / ".wine");
    }
    return std::string();
}

DriveMap DefaultDriveMap() {
#ifdef _WIN32
    DriveMap drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        std::error_code error;
        if (fs::is_directory(fs::path(root), error)) drives[letter] = root;
    }
    return drives;
#else
    return DriveMapFromWinePrefix(DefaultWinePrefix());
#endif
}

std::string PathOnDrive(std::string_view windowsPath, const DriveMap& drives) {
    if (windowsPath.size() < 2 || !IsLetter(windowsPath[0]) || windowsPath[1] != ':') {
        return std::string(windowsPath);
    }
    const auto drive = drives.find(UpperLetter(windowsPath[0]));
    if (drive == drives.end()) return std::string(windowsPath);
    // "C:", "C:\" and "C:foo" are all taken from the drive's root. With D mapped to /d, "d:\a\b"
    // leaves "a\b", which is joined to /d.
    std::string_view rest = windowsPath.substr(2);
    while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
    if (rest.empty()) return drive->second;
    return JoinPath(drive->second, NativeSeparators(rest));
}

}  // namespace p2q
