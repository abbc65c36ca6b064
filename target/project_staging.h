#pragma once
// A new project is built in a staging folder beside its project folder, in the save path, under a
// name that no user would choose (".p2q-<process id>-<number>.staging", held by its run:
// platform/fs/held_path.h), and renamed to the project number only when the whole run has
// succeeded. So whatever ends a run early (a refusal, a failure, a stop, a killed process), no
// folder with the project's name is left behind. A run removes its staging folder when it does not
// succeed, and the staging folders of killed runs that it meets in its save path.
//
// The import command owns it; a route only asks for the folder to lay the project out in
// (RouteInputs::CreateProjectFolder) and names paths in it as paths of the project folder (Shown).

#include <string>
#include <string_view>

#include "platform/fs/held_path.h"

namespace p2q {

class ProjectStaging {
public:
    // For the project folder `projectFolder` (a system path: the save path and the project number).
    explicit ProjectStaging(std::string projectFolder);
    // Removes the staging folder unless it was committed.
    ~ProjectStaging() { Abandon(); }
    ProjectStaging(const ProjectStaging&) = delete;
    ProjectStaging& operator=(const ProjectStaging&) = delete;

    const std::string& ProjectFolder() const { return projectFolder_; }
    // The staging folder (a system path); empty until created.
    const std::string& Folder() const { return folder_; }

    // Removes the staging folders that killed runs left in the save path, and nothing else. Never
    // throws.
    void RemoveLeftovers() const;
    // Creates the staging folder in the save path. Throws Error(Io) with the system's reason alone
    // when the save path cannot take a new folder.
    void Create();
    // `text` with the staging folder's path replaced by the project folder's: how messages name the
    // files of the project.
    std::string Shown(std::string_view text) const;
    // Renames the staging folder to the project folder. Throws Error(Io) naming the project folder
    // when it cannot (a folder of that name has appeared meanwhile, or the rename fails); the
    // staging folder stays then, for Abandon().
    void Commit();
    // Removes the staging folder with everything in it, unless it was committed: true when nothing
    // is left (or nothing was made). Never throws.
    bool Abandon() noexcept;

private:
    std::string projectFolder_;
    std::string folder_;
    HeldPath held_;
    bool committed_ = false;
};

}  // namespace p2q
