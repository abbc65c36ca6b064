#pragma once
// The quota rule set of an import. It decides the storage generation of the new project: rule set
// "建筑2013" a project database (SQLite, target/projectdb/), "建筑2005" legacy Paradox tables
// (target/legacy/). The window lists them in this order in CmbDeGz.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace p2q {

enum class RuleSet {
    Building2013,  // 建筑2013
    Building2005,  // 建筑2005
};

// Every rule set, in the order of CmbDeGz.
inline constexpr std::array<RuleSet, 2> kRuleSets = {RuleSet::Building2013, RuleSet::Building2005};

// The rule set's name as the window shows it: "建筑2013" or "建筑2005" (a system text).
std::string RuleSetName(RuleSet ruleSet);
// The rule set whose name is exactly `name`; nothing for any other text.
std::optional<RuleSet> RuleSetNamed(std::string_view name);
// The index of the rule set in CmbDeGz (0 or 1).
int RuleSetIndex(RuleSet ruleSet);
// The rule set at `index` of CmbDeGz: "建筑2005" for 1, "建筑2013" for any other index (as the import
// command branches on it).
RuleSet RuleSetAt(int index);

}  // namespace p2q
