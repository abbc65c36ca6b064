#include "target/route.h"

#include "platform/text/codepage.h"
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

std::unique_ptr<Route> MakeRoute(const RouteInputs& inputs, SourceQueries& source, Ui& ui) {
    switch (inputs.ruleSet) {
        case RuleSet::Building2013: return std::make_unique<ProjectDbRoute>(inputs, source, ui);
        case RuleSet::Building2005: return std::make_unique<LegacyRouteNotBuilt>(ui);
    }
    return nullptr;  // not reached: every rule set has its route
}

}  // namespace p2q
