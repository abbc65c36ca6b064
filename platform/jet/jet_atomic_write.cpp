#include "platform/jet/jet_atomic_write.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/error.h"
#include "platform/fs/afterwards.h"
#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"

namespace p2q::jet {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what, const std::error_code& error) {
    throw Error(ErrorKind::Io, SystemPath(file) + ": " + what + " (" + SystemErrorText(error) + ")");
}

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what, int error) {
    Fail(file, what, std::error_code(error, std::generic_category()));
}

[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& what) {
    throw Error(ErrorKind::Io, SystemPath(file) + ": " + what);
}

// The file that is to be replaced: a symbolic link is followed to the file it names, so that the
// link stays a link and its target gets the new bytes.
std::filesystem::path FileBehind(const std::filesystem::path& target) {
    std::error_code code;
    if (!std::filesystem::is_symlink(target, code)) return target;
    const std::filesystem::path real = std::filesystem::canonical(target, code);
    if (code) Fail(target, "its symbolic link leads nowhere", code);
    return real;
}

// How the copy beside `file` is named, before and after its run's mark.
std::string CopyPrefix(const std::filesystem::path& file) { return SystemPath(file.filename()) + ".p2q-"; }
constexpr std::string_view kCopySuffix = ".tmp";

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
bool CarryOverIdentity(int fd, const FileIdentity& identity) {
    if (!identity.known) return true;
    struct stat now{};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != identity.status.st_uid || now.st_gid != identity.status.st_gid) &&
        ::fchown(fd, identity.status.st_uid, identity.status.st_gid) != 0) {
        return false;
    }
    return ::fchmod(fd, identity.status.st_mode & 07777) == 0;
}
#endif

// Writes `bytes` at the start of the open file; false with errno set when it cannot.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        if (WriteFails("copy-write")) {
            errno = ENOSPC;
            return false;
        }
#ifdef _WIN32
        const int written = _write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30)));
#else
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
#endif
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool FlushToDisk(int fd) {
    if (WriteFails("copy-flush")) {
        errno = EIO;
        return false;
    }
#ifdef _WIN32
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

#ifndef _WIN32
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY);  // NOLINT: POSIX only
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

void CheckWritable(const std::filesystem::path& target) {
    // A file marked read-only stays unchanged even for a user who could write it anyway, as on
    // Windows, where the read-only attribute binds administrators too.
    std::error_code code;
    const auto permissions = std::filesystem::status(target, code).permissions();
    using std::filesystem::perms;
    if (!code && (permissions & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none) {
        Fail(target, "is read-only", EACCES);
    }
#ifdef _WIN32
    const int probe = _wopen(target.c_str(), _O_RDWR | _O_BINARY);
    if (probe < 0) Fail(target, "cannot be opened for writing", errno);
    _close(probe);
#else
    const int probe = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (probe < 0) Fail(target, "cannot be opened for writing", errno);
    ::close(probe);
#endif
}

}  // namespace

StagedReplacement& StagedReplacement::operator=(StagedReplacement&& other) noexcept {
    if (this != &other) {
        Discard();
        target_ = std::move(other.target_);
        copy_ = std::move(other.copy_);
        seen_ = other.seen_;
    }
    return *this;
}

void StagedReplacement::Discard() noexcept {
    if (!copy_.Held()) return;
    const std::filesystem::path copy = copy_.Path();
    std::error_code code;
#ifdef _WIN32
    copy_.Release();  // an open file cannot be removed here
    std::filesystem::remove(copy, code);
#else
    std::filesystem::remove(copy, code);  // while it is held, so that no other run takes it meanwhile
    copy_.Release();
#endif
}

void StagedReplacement::Commit() {
    if (!copy_.Held()) return;
    if (seen_ && ReadFileStamp(target_) != seen_) {
        Discard();
        Refuse(target_, "the file has been changed by another program since it was read");
    }
    const std::filesystem::path copy = copy_.Path();
#ifdef _WIN32
    copy_.Release();  // an open file cannot be renamed here
#else
    // Held open across the rename, so that the rename does not free it.
    const int replaced = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    std::error_code code;
    if (WriteFails("replace")) code = std::make_error_code(std::errc::no_space_on_device);
    if (!code) ReplaceWithFile(copy, target_, code);
    if (code) {
        const std::error_code replaceError = code;
        std::filesystem::remove(copy, code);
        copy_.Release();
#ifndef _WIN32
        if (replaced >= 0) ::close(replaced);
#endif
        Fail(target_, "cannot replace the file with its new copy", replaceError);
    }
    copy_.Release();
#ifndef _WIN32
    // The sync of the folder, which puts the rename on the disk, and the release of the replaced
    // file, which frees its blocks and cached pages, take tens of milliseconds (a journal commit; a
    // large file) that nobody needs to wait for: the new file is in place from the rename on.
    DoAfterwards([folder = target_.parent_path(), replaced] {
        SyncFolder(folder);
        if (replaced >= 0) ::close(replaced);
    });
#endif
}

StagedReplacement StageReplacement(const std::filesystem::path& named, std::string_view bytes, bool mustExist,
                                   const std::function<void()>& pump) {
    StagedReplacement staged;
    staged.target_ = FileBehind(named);
    const std::filesystem::path& target = staged.target_;
    if (mustExist) CheckWritable(target);
#ifndef _WIN32
    const FileIdentity identity = mustExist ? ReadIdentity(target) : FileIdentity{};
#endif
    if (mustExist) {
        staged.seen_ = ReadFileStamp(target);
#ifndef _WIN32
        if (!staged.seen_) Fail(target, "cannot be examined", errno);
#endif
    }
    const std::filesystem::path folder = target.parent_path();
    std::error_code code;
    if (!folder.empty() && !std::filesystem::is_directory(folder, code)) Fail(target, "its folder is missing", ENOENT);
    staged.copy_ = HeldPath::NewFile(folder, CopyPrefix(target), kCopySuffix, code);
    if (code) Fail(target, "cannot create a new copy beside it", code);
    const int fd = staged.copy_.Descriptor();
    // In pieces, so that a window can be repainted between them while a large file goes out.
    constexpr std::size_t kPiece = 1 << 22;
    bool written = true;
    for (std::size_t at = 0; written && at < bytes.size(); at += kPiece) {
        written = WriteAll(fd, bytes.substr(at, std::min(kPiece, bytes.size() - at)));
        if (pump) pump();
    }
    const int writeError = errno;
    const bool flushed = written && FlushToDisk(fd);
    const int flushError = errno;
    if (!written || !flushed) {
        staged.Discard();
        Fail(target, "cannot write the new copy", !written ? writeError : flushError);
    }
#ifndef _WIN32
    if (!CarryOverIdentity(fd, identity)) {
        const int identityError = errno;
        staged.Discard();
        Fail(target, "a new copy cannot keep its owner, group and mode", identityError);
    }
#else
    if (mustExist) {
        std::filesystem::permissions(staged.copy_.Path(), std::filesystem::status(target, code).permissions(), code);
    }
#endif
    return staged;
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, bool mustExist,
                         const std::function<void()>& pump) {
    StageReplacement(target, bytes, mustExist, pump).Commit();
}

void RemoveAbandonedCopies(const std::filesystem::path& named) {
    try {
        const std::filesystem::path target = FileBehind(named);
        RemoveAbandoned(target.parent_path(), CopyPrefix(target), kCopySuffix);
    } catch (const std::exception&) {
        // A link that leads nowhere has no copies beside its target.
    }
}

}  // namespace p2q::jet
