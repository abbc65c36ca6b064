#pragma once
// The target project folder of a new project: created by the route's preparation, filled by the
// route, and removed again by the import command when the run does not succeed.

#include <string_view>

namespace p2q {

// Creates `projectFolder` with every missing parent folder. Throws Error(Io) naming the folder when
// it cannot be created.
void CreateProjectFolder(std::string_view projectFolder);

}  // namespace p2q
