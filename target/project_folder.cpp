/*
 * Creates the project folder and turns a failure into an Io error whose message ends with the
 * folder's path.
 */
#include "target/project_folder.h"

#include <string>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"

namespace p2q {

void CreateProjectFolder(std::string_view projectFolder) {
    if (!ForceDirectories(projectFolder)) {
        throw Error(ErrorKind::Io, "无法创建文件夹 "_cp + std::string(projectFolder));
    }
}

}  // namespace p2q
