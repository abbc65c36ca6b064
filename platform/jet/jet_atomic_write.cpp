#include "platform/jet/jet_atomic_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/error.h"
#include "platform/fs/fs.h"

namespace p2q::jet {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what, int error) {
    throw Error(ErrorKind::Io, SystemPath(file) + ": " + what + " (" + SystemErrorText(error) + ")");
}

// fopen with the path as the system spells it (wide on Windows, so that Chinese names survive).
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wide_mode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool FlushToDisk(std::FILE* stream) {
    if (std::fflush(stream) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(stream)) == 0;
#else
    return ::fsync(fileno(stream)) == 0;
#endif
}

void SyncFolder(const std::filesystem::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY);  // NOLINT: POSIX only
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

void CheckWritable(const std::filesystem::path& target) {
    // A file marked read-only stays unchanged even for a user who could write it anyway, as on
    // Windows, where the read-only attribute binds administrators too.
    std::error_code code;
    const auto permissions = std::filesystem::status(target, code).permissions();
    using std::filesystem::perms;
    if (!code && (permissions & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none) {
        Fail(target, "is read-only", EACCES);
    }
    std::FILE* probe = OpenFile(target, "r+b");
    if (!probe) Fail(target, "cannot be opened for writing", errno);
    std::fclose(probe);
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, bool mustExist,
                         const std::function<void()>& pump) {
    if (mustExist) CheckWritable(target);
    const std::filesystem::path folder = target.parent_path();
    std::error_code code;
    if (!folder.empty() && !std::filesystem::is_directory(folder, code)) Fail(target, "its folder is missing", ENOENT);
    std::filesystem::path temp = target;
    temp += ".p2q-" + std::to_string(std::random_device{}() % 1000000) + ".tmp";
    std::FILE* out = OpenFile(temp, "wb");
    if (!out) Fail(target, "cannot create a new copy beside it", errno);
    // In pieces, so that a window can be repainted between them while a large file goes out.
    constexpr std::size_t kPiece = 1 << 22;
    bool written = true;
    for (std::size_t at = 0; written && at < bytes.size(); at += kPiece) {
        const std::size_t size = std::min(kPiece, bytes.size() - at);
        written = std::fwrite(bytes.data() + at, 1, size, out) == size;
        if (pump) pump();
    }
    const int writeError = errno;
    const bool flushed = written && FlushToDisk(out);
    const int flushError = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !flushed || !closed) {
        std::filesystem::remove(temp, code);
        Fail(target, "cannot write the new copy", !written ? writeError : flushError);
    }
    if (mustExist) {
        std::filesystem::permissions(temp, std::filesystem::status(target, code).permissions(), code);
    }
    std::filesystem::rename(temp, target, code);
    if (code) {
        const int renameError = code.value() ? code.value() : EIO;
        std::filesystem::remove(temp, code);
        Fail(target, "cannot replace the file with its new copy", renameError);
    }
    SyncFolder(folder);
}

}  // namespace p2q::jet
