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

std::vector<std::string> CompanionFiles(std::string_view folder, std::string_view table) {
    const std::string stem = TableStem(table);
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator it(NativePath(ResolvePath(folder)), error);
    if (error) return files;
    for (const auto& entry : it) {
        const std::string name = SystemPath(entry.path().filename());
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || !SameTextIgnoringCase(name.substr(0, dot), stem)) continue;
        if (entry.is_regular_file(error)) files.push_back(SystemPath(entry.path()));
    }
    return files;
}

}  // namespace p2q::px
