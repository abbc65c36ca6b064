/*
 * Makes files and folders whose names mark them as belonging to a run, and clears away marked ones
 * that no run holds any more. A name carries the process id and a random number between the
 * caller's prefix and suffix, and the sweep recognises entries by that pattern. Outside Windows,
 * use is shown by a lock on the descriptor that HeldPath keeps open; on Windows, by whether the
 * process in the name still runs. Makers and sweepers may work in one folder at once, so a new
 * entry counts as held only after it is locked and found still in place.
 */
#include "platform/fs/held_path.h"

#include <cerrno>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/fs/fs.h"

namespace p2q {
namespace fs = std::filesystem;

namespace {

long ProcessId() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

// With prefix "t", suffix ".x" and process 412, a name may read "t412-90733.x". IsMarked must
// accept whatever is built here, so the two change together.
std::string NewName(std::string_view prefix, std::string_view suffix) {
    static std::mt19937 random{std::random_device{}()};
    return std::string(prefix) + std::to_string(ProcessId()) + "-" + std::to_string(random() % 1000000000u) +
           std::string(suffix);
}

void CloseDescriptor(int descriptor) {
#ifdef _WIN32
    _close(descriptor);
#else
    ::close(descriptor);
#endif
}

#ifndef _WIN32
// Locks the entry open as `descriptor` for this run, and checks that `path` still names it (a run
// that took it for a leftover may have removed it in between). False when it is not ours to keep.
bool Hold(int descriptor, const fs::path& path) {
    // Does not wait: a lock held elsewhere means failure at once. The lock goes with the open
    // descriptor, so the system drops it even when a run crashes.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return false;
    struct stat opened{}, named{};
    // A removed file can still be examined through its descriptor; only comparing inode and device
    // with what the name now leads to shows the removal.
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
           opened.st_dev == named.st_dev;
}
#endif

// Whether `name` is `prefix`, digits, "-", digits, `suffix` (all native); the digits before "-" are
// the process id of the run that made it.
using NativeText = fs::path::string_type;
bool IsMarked(const NativeText& name, const NativeText& prefix, const NativeText& suffix, long& processId) {
    // The length test comes first: it keeps prefix and suffix from overlapping and leaves at least
    // one character between them.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const NativeText mark = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dash = mark.find('-');
    if (dash == NativeText::npos || dash == 0 || dash + 1 == mark.size()) return false;
    processId = 0;
    for (std::size_t i = 0; i < mark.size(); ++i) {
        if (i == dash) continue;
        // Refuses a second dash too: "12-345" passes with process id 12, while "12-3-4", "-5" and
        // "12-" do not.
        if (mark[i] < '0' || mark[i] > '9') return false;
        // Stops adding digits once nine are in, so the value stays within a 32-bit long.
        if (i < dash && processId < 100000000) processId = processId * 10 + (mark[i] - '0');
    }
    return true;
}

// Removes the entry at `path` when no run holds it.
bool RemoveIfAbandoned(const fs::path& path, [[maybe_unused]] long processId) {
    std::error_code error;
#ifdef _WIN32
    // This run's own entries may still be in use, so they stay.
    if (processId == ProcessId()) return false;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId))) {
        DWORD code = 0;
        const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
        CloseHandle(process);
        if (running) return false;
    }
    fs::remove_all(path, error);
    return !error;
#else
    // A symbolic link fails to open here and is left alone.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return false;
    bool removed = false;
    if (Hold(descriptor, path)) {
        // Removed while the lock is still held: a run that has just made the entry but not yet
        // locked it then fails its own Hold and picks another name.
        fs::remove_all(path, error);
        removed = !error;
    }
    ::close(descriptor);
    return removed;
#endif
}

}  // namespace

HeldPath::~HeldPath() { Release(); }

HeldPath::HeldPath(HeldPath&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(other.descriptor_), file_(other.file_) {
    other.path_.clear();
    // Without this both objects would close the same descriptor.
    other.descriptor_ = -1;
}

HeldPath& HeldPath::operator=(HeldPath&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::move(other.path_);
        descriptor_ = other.descriptor_;
        file_ = other.file_;
        other.path_.clear();
        other.descriptor_ = -1;
    }
    return *this;
}

// Gives up the hold but leaves the entry on disk; calling it again does nothing.
void HeldPath::Release() {
    if (descriptor_ >= 0) CloseDescriptor(descriptor_);
    descriptor_ = -1;
    path_.clear();
}

// Tries up to 16 names; on failure the result is empty and `error` is set.
HeldPath HeldPath::NewFile(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                           std::error_code& error) {
    error.clear();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path path = folder / NativePath(NewName(prefix, suffix));
#ifdef _WIN32
        const int descriptor = _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        if (descriptor < 0) {
            error = std::error_code(errno, std::generic_category());
            if (errno == EEXIST) continue;
            return {};
        }
#ifndef _WIN32
        if (!Hold(descriptor, path)) {
            ::close(descriptor);
            continue;  // taken for a leftover by another run: made anew under another name
        }
#endif
        HeldPath held;
        held.path_ = path;
        held.descriptor_ = descriptor;
        held.file_ = true;
        // An earlier attempt may have left "exists" here.
        error.clear();
        return held;
    }
    if (!error) error = std::make_error_code(std::errc::file_exists);
    return {};
}

HeldPath HeldPath::NewFolder(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                             std::error_code& error) {
    error.clear();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path path = folder / NativePath(NewName(prefix, suffix));
        if (!fs::create_directory(path, error)) {
            // False without an error means that the folder was already there, which merely calls
            // for another name.
            if (error) return {};
            error = std::make_error_code(std::errc::file_exists);
            continue;  // the name is taken
        }
        HeldPath held;
        held.path_ = path;
#ifndef _WIN32
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0 || !Hold(descriptor, path)) {
            if (descriptor >= 0) ::close(descriptor);
            held.path_.clear();
            continue;
        }
        held.descriptor_ = descriptor;
#endif
        error.clear();
        return held;
    }
    // Reached without an error when the last folder was made but could not be held.
    if (!error) error = std::make_error_code(std::errc::file_exists);
    return {};
}

// Returns how many entries went, a folder with its contents counting as one. Entries that are held
// or cannot be removed are passed over, and an error in listing ends the sweep quietly.
int RemoveAbandoned(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
    int removed = 0;
    try {
        const NativeText nativePrefix = NativePath(prefix).native();
        const NativeText nativeSuffix = NativePath(suffix).native();
        std::error_code error;
        for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
             it.increment(error)) {
            long processId = 0;
            if (!IsMarked(it->path().filename().native(), nativePrefix, nativeSuffix, processId)) continue;
            if (RemoveIfAbandoned(it->path(), processId)) ++removed;
        }
    } catch (const std::exception&) {
        // A leftover that cannot be looked at stays for a later run.
    }
    return removed;
}

}  // namespace p2q
