#include "platform/paradox/px_table_paths.h"

#include <filesystem>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace p2q::px {

std::string TableStem(std::string_view table) {
    if (table.size() > 3 && SameTextIgnoringCase(table.substr(table.size() - 3), ".DB")) table.remove_suffix(3);
    return std::string(table);
}

std::string TableFilePath(std::string_view folder, std::string_view table, std::string_view extension) {
    return ResolvePath(JoinPath(ResolvePath(folder), TableStem(table) + std::string(extension)));
}

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The extensions of a table's indexes: the primary index, and the secondary ones (.Xnn/.Ynn with
// the field number in hex, .XGn/.YGn for composite ones).
bool IsIndexExtension(std::string_view extension) {
    if (SameTextIgnoringCase(extension, "PX")) return true;
    if (extension.size() != 3 || (extension[0] != 'X' && extension[0] != 'x' && extension[0] != 'Y' && extension[0] != 'y')) {
        return false;
    }
    const bool composite = extension[1] == 'G' || extension[1] == 'g';
    return (composite || IsHexDigit(extension[1])) && IsHexDigit(extension[2]);
}

// The extensions of a table's family: the table, its memos, its validity checks, its view
// settings and its indexes. Any other file of the same stem is someone else's.
bool IsFamilyExtension(std::string_view extension) {
    for (const char* fixed : {"DB", "MB", "VAL", "TV", "FAM"}) {
        if (SameTextIgnoringCase(extension, fixed)) return true;
    }
    return IsIndexExtension(extension);
}

// The files of the table's family in `folder` whose extensions `keep` accepts.
std::vector<std::string> FamilyFiles(std::string_view folder, std::string_view table, bool (*keep)(std::string_view)) {
    const std::string stem = TableStem(table);
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator it(NativePath(ResolvePath(folder)), error);
    if (error) return files;
    for (const auto& entry : it) {
        const std::string name = SystemPath(entry.path().filename());
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || !SameTextIgnoringCase(name.substr(0, dot), stem)) continue;
        if (!keep(std::string_view(name).substr(dot + 1))) continue;
        if (entry.is_regular_file(error)) files.push_back(SystemPath(entry.path()));
    }
    return files;
}

}  // namespace

std::vector<std::string> CompanionFiles(std::string_view folder, std::string_view table) {
    return FamilyFiles(folder, table, IsFamilyExtension);
}

std::vector<std::string> IndexFiles(std::string_view folder, std::string_view table) {
    return FamilyFiles(folder, table, IsIndexExtension);
}

}  // namespace p2q::px
