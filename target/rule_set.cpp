/*
 * Maps a rule set to its system-text name and its list index, and back again.
 */
#include "target/rule_set.h"

#include "platform/text/codepage.h"

namespace p2q {

std::string RuleSetName(RuleSet ruleSet) {
    return ruleSet == RuleSet::Building2013 ? "建筑2013"_cp : "建筑2005"_cp;
}

std::optional<RuleSet> RuleSetNamed(std::string_view name) {
    for (RuleSet ruleSet : kRuleSets) {
        // Compares whole CP936 byte strings, so a UTF-8 spelling of the name finds nothing.
        if (RuleSetName(ruleSet) == name) return ruleSet;
    }
    return std::nullopt;
}

int RuleSetIndex(RuleSet ruleSet) { return ruleSet == RuleSet::Building2013 ? 0 : 1; }

RuleSet RuleSetAt(int index) { return index == 1 ? RuleSet::Building2005 : RuleSet::Building2013; }

}  // namespace p2q
