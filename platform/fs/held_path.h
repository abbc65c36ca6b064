#pragma once
// Files and folders that a run makes beside the user's own and takes away again when it ends: the
// new copy of a file that is to replace it, the staging folder of a new project. Each is named
// `prefix` + "<process id>-<number>" + `suffix`, a mark that no user would choose, and is held by its
// run for as long as the run lives, by a lock that the system drops when the process ends, however
// it ends (on Windows, where no such lock outlives a rename, by the process id in its name). A run
// that meets an entry so named which nobody holds any more removes it: a leftover of a run that was
// killed. Nothing else is ever removed.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace p2q {

class HeldPath {
public:
    HeldPath() = default;
    // Lets go of the entry (the entry itself stays where it is).
    ~HeldPath();
    HeldPath(HeldPath&& other) noexcept;
    HeldPath& operator=(HeldPath&& other) noexcept;
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;

    // Creates a new empty file in `folder`, named as above and open for writing (Descriptor()), and
    // holds it; when it cannot, nothing is held and `error` says why.
    static HeldPath NewFile(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
                            std::error_code& error);
    // Creates a new empty folder in `folder`, named as above, and holds it; like NewFile.
    static HeldPath NewFolder(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
                              std::error_code& error);

    bool Held() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }
    // The open file of NewFile (a POSIX descriptor, or the C runtime's on Windows); -1 otherwise.
    int Descriptor() const { return file_ ? descriptor_ : -1; }
    // Closes the file of NewFile and lets go of the entry: a later run may take it for a leftover.
    void Release();

private:
    std::filesystem::path path_;
    int descriptor_ = -1;  // the lock (and, for a file, the open file)
    bool file_ = false;
};

// Removes the entries of `folder` named `prefix` + "<digits>-<digits>" + `suffix` that no run holds:
// files, and folders with everything in them. Returns how many it removed; never throws.
int RemoveAbandoned(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix);

}  // namespace p2q
