#include "app/startup/windows_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"

namespace p2q {
namespace fs = std::filesystem;

namespace {

// The parts of an absolute path after its root, "." and ".." worked out; a trailing separator adds
// none.
std::vector<fs::path> PartsOf(const fs::path& path) {
    std::vector<fs::path> parts;
    for (const fs::path& part : path.lexically_normal().relative_path()) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

struct DriveMatch {
    bool found = false;
    char letter = 0;
    std::size_t depth = 0;          // parts of the drive's folder
    std::vector<fs::path> rest;     // parts of the path below it
};

// The drive whose folder holds `path` with the most parts; of drives on the same folder, the first
// letter.
DriveMatch DriveHolding(const fs::path& path, const DriveMap& drives) {
    const std::vector<fs::path> parts = PartsOf(path);
    DriveMatch best;
    for (const auto& [letter, folder] : drives) {
        const fs::path root = NativePath(folder);
        if (!root.is_absolute() || root.root_name() != path.root_name()) continue;
        const std::vector<fs::path> rootParts = PartsOf(root);
        if (rootParts.size() > parts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) {
            continue;
        }
        if (!best.found || rootParts.size() > best.depth) {
            best = {true, letter, rootParts.size(),
                    std::vector<fs::path>(parts.begin() + static_cast<std::ptrdiff_t>(rootParts.size()), parts.end())};
        }
    }
    return best;
}

}  // namespace

std::string WindowsPathOf(std::string_view path, const DriveMap& drives) {
#ifdef _WIN32
    (void)drives;
    return std::string(path);  // native paths are in this form already
#else
    if (path.empty()) return std::string();
    const fs::path native = NativePath(path);
    if (!native.is_absolute()) return std::string(path);
    DriveMatch match = DriveHolding(native, drives);
    // The drive folders are the links resolved: a path through a link (dosdevices/c:, a linked
    // /tmp) lies on the drive only when the link is followed.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(native, error);
    if (!error) {
        DriveMatch through = DriveHolding(resolved, drives);
        if (through.found && (!match.found || through.depth > match.depth)) match = std::move(through);
    }
    if (!match.found) return std::string(path);
    std::string windows(1, match.letter);
    windows += ":\\";
    for (std::size_t i = 0; i < match.rest.size(); ++i) {
        if (i > 0) windows += '\\';
        windows += SystemPath(match.rest[i]);
    }
    return windows;
#endif
}

std::string NativePathOf(std::string_view typed, const DriveMap& drives) { return PathOnDrive(typed, drives); }

std::string WithWindowsPath(std::string text, std::string_view path, const DriveMap& drives) {
    if (path.empty()) return text;
    const std::string windows = WindowsPathOf(path, drives);
    if (windows == path) return text;
    // A native path begins with "/", which is never the second byte of a two-byte character.
    for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at + windows.size())) {
        text.replace(at, path.size(), windows);
    }
    return text;
}

}  // namespace p2q
