#pragma once
// The items and initial selections of the main window's combo boxes, and the coupling between the
// target version, the quota rule set and the save path: version "2014+" goes with rule set
// "建筑2013" and the save paths of "清单V15", version "2012" with "建筑2005" and "清单2012".

#include <string>
#include <vector>

namespace p2q {

// Items of CmbVersion, CmbDeGz (the names of the rule sets) and CmbGclGz, in order (system texts).
std::vector<std::string> VersionItems();
std::vector<std::string> RuleSetItems();
std::vector<std::string> QuantityBasisItems();

inline constexpr int kInitialVersionIndex = 0;        // "2014+"
inline constexpr int kInitialRuleSetIndex = 0;        // "建筑2013"
inline constexpr int kInitialQuantityBasisIndex = 1;  // "定额"

// The rule-set index that goes with a version index: 0 for 0, 1 for anything else.
int RuleSetIndexForVersion(int versionIndex);
// The version index that goes with a rule-set index: 0 for 0, 1 for anything else.
int VersionIndexForRuleSet(int ruleSetIndex);

// The index of the first save path that belongs to the rule set (containing "清单V15" for index 0,
// "清单2012" for index 1; plain case-sensitive search); -1 when none does or the index is neither.
int SavePathIndexForRuleSet(const std::vector<std::string>& savePaths, int ruleSetIndex);

}  // namespace p2q
