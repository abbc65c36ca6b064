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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/error.h"
#include "platform/fs/fs.h"

namespace p2q::jet {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what, const std::error_code& error) {
    throw Error(ErrorKind::Io, SystemPath(file) + ": " + what + " (" + SystemErrorText(error) + ")");
}

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what, int error) {
    Fail(file, what, std::error_code(error, std::generic_category()));
}

[[noreturn, maybe_unused]] void Refuse(const std::filesystem::path& file, const std::string& what) {
    throw Error(ErrorKind::Io, SystemPath(file) + ": " + what);
}

// The file that is to be replaced: a symbolic link is followed to the file it names, so that the
// link stays a link and its target gets the new bytes.
std::filesystem::path FileBehind(const std::filesystem::path& target) {
    std::error_code code;
    if (!std::filesystem::is_symlink(target, code)) return target;
    const std::filesystem::path real = std::filesystem::canonical(target, code);
    if (code) Fail(target, "its symbolic link leads nowhere", code.value());
    return real;
}

#ifndef _WIN32
// What a new copy must carry over so that the replaced file keeps its identity: owner, group and
// mode. A file with more than one name (hard links) cannot be replaced by a rename without parting
// its names, so it is refused.
struct FileIdentity {
    bool known = false;  // false for a new file, which keeps what it is created with
    struct stat status{};
};

FileIdentity ReadIdentity(const std::filesystem::path& file) {
    FileIdentity identity;
    if (::stat(file.c_str(), &identity.status) != 0) Fail(file, "cannot be examined", errno);
    identity.known = true;
    if (identity.status.st_nlink > 1) {
        Refuse(file, "it has " + std::to_string(identity.status.st_nlink) +
                         " names (hard links), which a new copy would part");
    }
    return identity;
}

// Gives the new copy the original's owner, group and mode; false with errno set when the system
// refuses (for example a file owned by someone else, which only an administrator may hand over).
bool CarryOverIdentity(std::FILE* copy, const FileIdentity& identity) {
    if (!identity.known) return true;
    const int fd = fileno(copy);
    struct stat now{};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != identity.status.st_uid || now.st_gid != identity.status.st_gid) &&
        ::fchown(fd, identity.status.st_uid, identity.status.st_gid) != 0) {
        return false;
    }
    return ::fchmod(fd, identity.status.st_mode & 07777) == 0;
}
#endif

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

void WriteFileAtomically(const std::filesystem::path& named, std::string_view bytes, bool mustExist,
                         const std::function<void()>& pump) {
    const std::filesystem::path target = FileBehind(named);
    if (mustExist) CheckWritable(target);
#ifndef _WIN32
    const FileIdentity identity = mustExist ? ReadIdentity(target) : FileIdentity{};
#endif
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
#ifndef _WIN32
    const bool kept = !flushed || CarryOverIdentity(out, identity);
#else
    const bool kept = true;
#endif
    const int identityError = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !flushed || !closed) {
        std::filesystem::remove(temp, code);
        Fail(target, "cannot write the new copy", !written ? writeError : flushError);
    }
    if (!kept) {
        std::filesystem::remove(temp, code);
        Fail(target, "a new copy cannot keep its owner, group and mode", identityError);
    }
#ifdef _WIN32
    if (mustExist) {
        std::filesystem::permissions(temp, std::filesystem::status(target, code).permissions(), code);
    }
#endif
    ReplaceWithFile(temp, target, code);
    if (code) {
        const std::error_code replaceError = code;
        std::filesystem::remove(temp, code);
        Fail(target, "cannot replace the file with its new copy", replaceError);
    }
    SyncFolder(folder);
}

}  // namespace p2q::jet
