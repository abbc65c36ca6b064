/*
 * Builds a project under a temporary sibling name and gives it its real name in one rename. Create
 * makes and holds the folder and records its path in folder_; Commit renames it, and Abandon,
 * which the destructor also calls, deletes it. folder_ and committed_ decide what these calls may
 * do: with no folder made, or after a successful Commit, both Commit and Abandon do nothing.
 */
#include "target/project_staging.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#endif

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"
#include "platform/text/codepage.h"

namespace p2q {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ".p2q-";
constexpr std::string_view kSuffix = ".staging";

fs::path SavePathOf(const std::string& projectFolder) { return NativePath(projectFolder).parent_path(); }

// Renames `from` to `to` unless `to` exists; errno says why not.
bool RenameIfNew(const fs::path& from, const fs::path& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;  // else: a file system without it
#endif
    std::error_code code;
    // Checked first because a POSIX rename silently replaces an empty folder. symlink_status does
    // not follow links, so a dangling link with the project's name counts as existing too.
    if (fs::exists(fs::symlink_status(to, code))) {
        errno = EEXIST;
        return false;
    }
    fs::rename(from, to, code);
    if (code) errno = code.value();
    return !code;
}

}  // namespace

ProjectStaging::ProjectStaging(std::string projectFolder) : projectFolder_(std::move(projectFolder)) {}

void ProjectStaging::RemoveLeftovers() const { RemoveAbandoned(SavePathOf(projectFolder_), kPrefix, kSuffix); }

void ProjectStaging::Create() {
    std::error_code error;
    if (WriteFails("project-folder")) {
        error = std::make_error_code(std::errc::no_space_on_device);
    } else {
        held_ = HeldPath::NewFolder(SavePathOf(projectFolder_), kPrefix, kSuffix, error);
    }
    if (error) throw Error(ErrorKind::Io, SystemErrorText(error));
    folder_ = SystemPath(held_.Path());
}

std::string ProjectStaging::Shown(std::string_view text) const {
    std::string shown(text);
    // An empty search text would match at every position, and the loop below would never end.
    if (folder_.empty()) return shown;
    for (std::size_t at = 0; (at = shown.find(folder_, at)) != std::string::npos; at += projectFolder_.size()) {
        shown.replace(at, folder_.size(), projectFolder_);
    }
    return shown;
}

void ProjectStaging::Commit() {
    if (committed_ || folder_.empty()) return;
    int error = 0;
    if (WriteFails("project-rename")) {
        error = ENOSPC;
    } else if (!RenameIfNew(NativePath(folder_), NativePath(projectFolder_))) {
        // Zero would be read as success below, so a failure that left errno unset becomes EIO.
        error = errno ? errno : EIO;
    }
    if (error) {
        throw Error(ErrorKind::Io,
                    "工程文件夹 "_cp + projectFolder_ + " 无法建立（"_cp + SystemErrorText(error) + "）"_cp);
    }
    committed_ = true;
    held_.Release();
}

bool ProjectStaging::Abandon() noexcept {
    if (committed_ || folder_.empty()) return true;
    std::error_code code;
    const fs::path folder = NativePath(folder_);
#ifdef _WIN32
    held_.Release();  // what this run holds open cannot be removed here
    fs::remove_all(folder, code);
#else
    fs::remove_all(folder, code);  // while it is held, so that no other run takes it meanwhile
    held_.Release();
#endif
    const bool gone = !fs::exists(fs::symlink_status(folder, code));
    // Clearing the path makes the destructor's later call return at once; a folder that could not
    // be removed keeps its path, so that call tries again.
    if (gone) folder_.clear();
    return gone;
}

}  // namespace p2q
