#include "target/route.h"

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "target/project_staging.h"
#include "target/projectdb/project_route.h"

namespace p2q {
namespace {

// Rule set "建筑2005" while its route is not built: refused with a message, before anything is made.
class LegacyRouteNotBuilt final : public Route {
public:
    explicit LegacyRouteNotBuilt(Ui& ui) : ui_(ui) {}
    bool Prepare() override {
        ui_.messages.InformationBox("定额规则“建筑2005”的工程（Paradox 表）暂不能导入，请选择“建筑2013”。"_cp, "说明"_cp);
        return false;
    }
    void CodeMixes() override {}
    ImportResult ImportByBill() override { return {}; }
    ImportResult ImportByQuota() override { return {}; }
    void Close() noexcept override {}

private:
    Ui& ui_;
};

}  // namespace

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
        case RuleSet::Building2005: return std::make_unique<LegacyRouteNotBuilt>(ui);
    }
    return nullptr;  // not reached: every rule set has its route
}

}  // namespace p2q
