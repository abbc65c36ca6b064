#include "target/route.h"

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "target/project_staging.h"
#include "target/legacy/legacy_route.h"
#include "target/projectdb/project_route.h"

namespace p2q {

std::string RouteInputs::CreateProjectFolder() const {
    if (!staging) {
        if (!ForceDirectories(projectFolder)) throw Error(ErrorKind::Io, "无法创建文件夹 "_cp + Shown(projectFolder));
        return projectFolder;
    }
    if (staging->Folder().empty()) {
        try {
            staging->Create();
        } catch (const Error& error) {
            throw Error(ErrorKind::Io, "无法创建文件夹 "_cp + Shown(projectFolder) + "（"_cp + error.what() + "）"_cp);
        }
    }
    return staging->Folder();
}

std::string RouteInputs::BuildFolder() const {
    return staging && !staging->Folder().empty() ? staging->Folder() : projectFolder;
}

std::string RouteInputs::Shown(std::string_view path) const {
    const std::string inProject = staging ? staging->Shown(path) : std::string(path);
    return pathShown ? pathShown(inProject) : inProject;
}

std::unique_ptr<Route> MakeRoute(const RouteInputs& inputs, SourceQueries& source, Ui& ui) {
    switch (inputs.ruleSet) {
        case RuleSet::Building2013: return std::make_unique<ProjectDbRoute>(inputs, source, ui);
        case RuleSet::Building2005: return std::make_unique<LegacyRoute>(inputs, source, ui);
    }
    return nullptr;  // not reached: every rule set has its route
}

}  // namespace p2q
