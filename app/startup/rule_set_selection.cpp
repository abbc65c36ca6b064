/*
 * Supplies the combo boxes' texts and translates a choice in one box into the matching index of
 * another, which works only while index 0 of each coupled list means the newer version.
 */
#include "app/startup/rule_set_selection.h"

#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "target/rule_set.h"

namespace p2q {

std::vector<std::string> VersionItems() { return {"2014+", "2012"}; }

std::vector<std::string> RuleSetItems() {
    std::vector<std::string> items;
    for (RuleSet ruleSet : kRuleSets) items.push_back(RuleSetName(ruleSet));
    return items;
}

std::vector<std::string> QuantityBasisItems() { return {"清单"_cp, "定额"_cp}; }

// A box without a selection reports -1, which therefore gives 1.
int RuleSetIndexForVersion(int versionIndex) { return versionIndex == 0 ? 0 : 1; }

int VersionIndexForRuleSet(int ruleSetIndex) { return ruleSetIndex == 0 ? 0 : 1; }

int SavePathIndexForRuleSet(const std::vector<std::string>& savePaths, int ruleSetIndex) {
    if (ruleSetIndex != 0 && ruleSetIndex != 1) return -1;
    const std::string version = ruleSetIndex == 0 ? "清单V15"_cp : "清单2012"_cp;
    // The first match wins, so the order of the list decides between several paths.
    for (std::size_t i = 0; i < savePaths.size(); ++i) {
        if (Contains(savePaths[i], version)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace p2q
