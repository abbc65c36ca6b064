#pragma once
// Replacing a file so that it is either untouched or fully rewritten: the new bytes go into a copy
// in the same folder, are flushed to the disk, and the copy is renamed over the original. The two
// halves can lie apart: a copy staged now may replace the file only later, when the work it belongs
// to has succeeded, and is removed when that work fails.
//
// The copy is named "<file name>.p2q-<process id>-<number>.tmp" and held by its run (held_path.h):
// a copy left by a run that was killed is removed by RemoveAbandonedCopies of a later one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"
#include "platform/fs/held_path.h"

namespace p2q::jet {

// A new copy written beside a file, waiting to replace it.
class StagedReplacement {
public:
    StagedReplacement() = default;
    // Removes a copy that was not committed.
    ~StagedReplacement() { Discard(); }
    StagedReplacement(StagedReplacement&&) noexcept = default;
    StagedReplacement& operator=(StagedReplacement&& other) noexcept;
    StagedReplacement(const StagedReplacement&) = delete;
    StagedReplacement& operator=(const StagedReplacement&) = delete;

    // Whether a copy is waiting.
    bool Staged() const { return copy_.Held(); }
    // The file that the copy replaces (a symbolic link followed), and the copy.
    const std::filesystem::path& Target() const { return target_; }
    const std::filesystem::path& Copy() const { return copy_.Path(); }

    // Renames the copy over the file. Fails with Error(Io) naming the file and the reason when it
    // cannot, or when the file has been changed by another program since the copy was made; the
    // file is then unchanged and the copy removed. The sync of the folder that puts the rename on
    // the disk, and the release of the replaced file, follow on a thread of their own (the process
    // waits for them before it ends).
    void Commit();
    // Removes the copy; the file stays as it is.
    void Discard() noexcept;

private:
    friend StagedReplacement StageReplacement(const std::filesystem::path&, std::string_view, bool,
                                              const std::function<void()>&);

    std::filesystem::path target_;
    HeldPath copy_;
    // What the file was when the copy was made, so that a file changed since is left alone.
    std::optional<FileStamp> seen_;
};

// Writes `bytes` into a new copy beside `target`, to replace it on Commit(). A symbolic link is
// followed: its target will be replaced and the link stays. When `mustExist`, the original must be
// there and writable (a read-only or locked file is refused before anything is written), and the
// copy gets its owner, group and mode; a file with hard links, or one whose owner a new copy cannot
// keep, is refused. Fails with Error(Io) naming the file and the system's reason; no copy is left
// behind then. `pump`, when given, is called between pieces of a large write.
StagedReplacement StageReplacement(const std::filesystem::path& target, std::string_view bytes, bool mustExist,
                                   const std::function<void()>& pump = {});

// Writes `bytes` to `target` atomically: StageReplacement, then Commit at once.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, bool mustExist,
                         const std::function<void()>& pump = {});

// Removes the copies beside `target` (a symbolic link followed) that runs which have ended left
// behind; a copy whose run still lives is left alone, and so is every other file. Never throws.
void RemoveAbandonedCopies(const std::filesystem::path& target);

}  // namespace p2q::jet
