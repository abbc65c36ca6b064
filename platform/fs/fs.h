#pragma once
// File helpers over system texts. Paths inside the system are code page 936 texts; they become
// native paths (UTF-8 on Linux) only here. Where the behaviour joins parts with "\", the system
// joins them with the platform's separator (JoinPath).
//
// On Linux a file that the behaviour names is also found when only the letter case of its name
// differs (files copied from Windows often have ".mb" where ".MB" is named): DirectoryExists,
// FileExists and ResolvePath look for such a name when the exact one is missing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace p2q {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The native path of a system path, and back.
std::filesystem::path NativePath(std::string_view path);
std::string SystemPath(const std::filesystem::path& path);

// The existing path that `path` names, letter case of each part ignored where the exact part is
// missing; `path` itself when nothing matches.
std::string ResolvePath(std::string_view path);

bool DirectoryExists(std::string_view path);
bool FileExists(std::string_view path);
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool ForceDirectories(std::string_view path);
// The folder part of a path, with its trailing separator ("" when there is none).
std::string ExtractFilePath(std::string_view path);
// The part after the last separator.
std::string ExtractFileName(std::string_view path);
// `folder` and `name` joined with one platform separator (none added when `folder` already ends
// in one, or in "/", or is empty).
std::string JoinPath(std::string_view folder, std::string_view name);
// The folder of the running executable, with its trailing separator.
std::string ExecutableFolder();

// Copies the file `from` to `to` as the platform copies one file; with `failIfExists` an existing
// `to` is left as it is. False when nothing was copied, with `error` saying why (an existing `to`
// that was kept is such a failure).
bool CopyOneFile(const std::filesystem::path& from, const std::filesystem::path& to, bool failIfExists,
                 std::error_code& error);
// Puts the finished file `replacement` (beside `target`, on the same volume) in the place of
// `target` in one step, so that a reader finds the old file or the new one, never a part of
// either; `target` need not exist. On failure `error` is set and both files stay as they were.
// Windows: ReplaceFileW over an existing file (which keeps its attributes and security),
// MoveFileExW otherwise; elsewhere rename().
void ReplaceWithFile(const std::filesystem::path& replacement, const std::filesystem::path& target,
                     std::error_code& error);

// What the system tells of a file to see that it changed: the device (on Windows the volume) and
// the file's number on it (another file put in its place has another), its size, and the time of
// its last write (nanoseconds; on Windows 100 ns units: the standard library's last_write_time of
// the Windows toolchain counts whole seconds only). Equal stamps taken at two moments: the same
// file, not written between them, as far as the system can tell.
struct FileStamp {
    unsigned long long device = 0, index = 0, size = 0;
    long long written = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of `file` now; none when it cannot be examined.
std::optional<FileStamp> ReadFileStamp(const std::filesystem::path& file);

}  // namespace p2q
