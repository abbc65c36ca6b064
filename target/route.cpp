#include "target/route.h"

#include "target/legacy/legacy_route.h"
#include "target/projectdb/project_route.h"

namespace p2q {

std::unique_ptr<Route> MakeRoute(const RouteInputs& inputs, SourceQueries& source, Ui& ui) {
    switch (inputs.ruleSet) {
        case RuleSet::Building2013: return std::make_unique<ProjectDbRoute>(inputs, source, ui);
        case RuleSet::Building2005: return std::make_unique<LegacyRoute>(inputs, source, ui);
    }
    return nullptr;  // not reached: every rule set has its route
}

}  // namespace p2q
