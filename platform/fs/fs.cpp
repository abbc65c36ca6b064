#include "platform/fs/fs.h"

#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q {
namespace fs = std::filesystem;

fs::path NativePath(std::string_view path) {
#ifdef _WIN32
    return fs::path(Utf16FromCp936(path));
#else
    return fs::path(Utf8FromCp936(path));
#endif
}

std::string SystemPath(const fs::path& path) {
#ifdef _WIN32
    return Cp936FromUtf16(path.u16string());
#else
    return Cp936FromUtf8(path.string());
#endif
}

namespace {

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) || fs::exists(path, error);
}

// The child of `folder` whose name equals `name` with letter case ignored; empty when none.
fs::path FindIgnoringCase(const fs::path& folder, const fs::path& name) {
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error);
    if (error) return {};
    const std::string wanted = SystemPath(name);
    for (const auto& entry : it) {
        const fs::path candidate = entry.path().filename();
        if (SameTextIgnoringCase(SystemPath(candidate), wanted)) return folder / candidate;
    }
    return {};
}

// The native path of `path`, each missing part replaced by an existing one that differs only in
// letter case; the path unchanged when some part has no such match.
fs::path ResolveNative(const fs::path& path) {
    if (Exists(path)) return path;
    fs::path resolved = path.root_path();
    for (const auto& part : path.relative_path()) {
        fs::path next = resolved / part;
        if (!Exists(next)) {
            next = FindIgnoringCase(resolved, part);
            if (next.empty()) return path;
        }
        resolved = next;
    }
    return resolved;
}

}  // namespace

std::string ResolvePath(std::string_view path) {
    if (path.empty()) return std::string();
    return SystemPath(ResolveNative(NativePath(path)));
}

bool DirectoryExists(std::string_view path) {
    if (path.empty()) return false;
    std::error_code error;
    return fs::is_directory(ResolveNative(NativePath(path)), error);
}

bool FileExists(std::string_view path) {
    if (path.empty()) return false;
    std::error_code error;
    const fs::path native = ResolveNative(NativePath(path));
    return fs::exists(native, error) && !fs::is_directory(native, error);
}

bool ForceDirectories(std::string_view path) {
    if (path.empty()) return false;
    std::error_code error;
    const fs::path native = NativePath(path);
    fs::create_directories(native, error);
    return fs::is_directory(native, error);
}

namespace {

// Where the last separator of `path` is ("\", "/" or the drive's ":" on Windows, "/" elsewhere);
// the second byte of a two-byte character is never one, though it may be that of "\"
// ("\x81\x5C"). npos when there is none.
std::size_t LastSeparator(std::string_view path) {
    constexpr std::string_view kSeparators = kPathSeparator == '/' ? "/" : "\\/:";
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (IsCp936LeadByte(byte) && i + 1 < path.size()) {
            ++i;
        } else if (kSeparators.find(path[i]) != std::string_view::npos) {
            last = i;
        }
    }
    return last;
}

}  // namespace

std::string ExtractFilePath(std::string_view path) {
    const auto last = LastSeparator(path);
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string ExtractFileName(std::string_view path) {
    const auto last = LastSeparator(path);
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // "/" separates on Windows too.
    const bool endsInSeparator = !joined.empty() && (joined.back() == '/' || LastSeparator(joined) == joined.size() - 1) &&
                                 joined.back() != ':';
    if (!joined.empty() && !endsInSeparator) joined += kPathSeparator;
    joined += name;
    return joined;
}

std::string ExecutableFolder() {
#ifdef _WIN32
    // Wide, so that a folder with Chinese in its name survives whatever the ANSI code page.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return ExtractFilePath(SystemPath(fs::path(buffer)));
#else
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string();
    const std::string utf8(buffer.data(), static_cast<std::size_t>(length));
    return ExtractFilePath(Cp936FromUtf8(utf8));
#endif
}

bool CopyOneFile(const fs::path& from, const fs::path& to, bool failIfExists, std::error_code& error) {
    error.clear();
#ifdef _WIN32
    // std::filesystem::copy_file of MinGW's runtime takes two files on one drive for the same file
    // (Windows has no inode numbers) and refuses to overwrite ("File exists"); the platform's own
    // copy has no such fault.
    if (CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE)) return true;
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return false;
#else
    const auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(from, to, options, error) && !error;
#endif
}

void ReplaceWithFile(const fs::path& replacement, const fs::path& target, std::error_code& error) {
    error.clear();
#ifdef _WIN32
    // Full paths with their drive: ReplaceFileW refuses a path such as "\x\y" (seen under Wine,
    // "directory name invalid").
    const fs::path to = fs::absolute(target, error);
    const fs::path from = error ? fs::path() : fs::absolute(replacement, error);
    if (error) return;
    const DWORD attributes = GetFileAttributesW(to.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    const BOOL done = exists ? ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                             : MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    fs::rename(replacement, target, error);
#endif
}

std::optional<FileStamp> ReadFileStamp(const std::filesystem::path& file) {
    FileStamp stamp;
#ifdef _WIN32
    const HANDLE handle = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool read = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!read) return std::nullopt;
    stamp.device = information.dwVolumeSerialNumber;
    stamp.index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    stamp.size = (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    stamp.written =
        static_cast<long long>((static_cast<unsigned long long>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                               information.ftLastWriteTime.dwLowDateTime);
#else
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    stamp.device = static_cast<unsigned long long>(status.st_dev);
    stamp.index = static_cast<unsigned long long>(status.st_ino);
    stamp.size = static_cast<unsigned long long>(status.st_size);
    stamp.written = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
#endif
    return stamp;
}

}  // namespace p2q
