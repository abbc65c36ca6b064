#pragma once
// The guess of the quota rule set that a source file was taken off with: the hint that the
// quantity software leaves beside the file (datapath.ini, section "STATE", key "DIR"), otherwise
// the shape of the first quota codes of DEGCLJK.

#include <string>
#include <string_view>

#include "target/rule_set.h"

namespace p2q {

struct RuleSetGuess {
    RuleSet ruleSet = RuleSet::Building2013;
    bool fromHint = false;      // true when datapath.ini decided it
    std::string hint;           // the DIR value read (empty when none)
    int sampleCount = 0;        // non-empty codes examined (at most 101)
    int rangeStyleCount = 0;    // of them, codes "A…-…"
};

// The rule set of the source file at `sourceFile` (a system path). Throws Error when the hint
// gives no answer and the file cannot be read as a source file.
RuleSetGuess DetectRuleSet(std::string_view sourceFile);

}  // namespace p2q
