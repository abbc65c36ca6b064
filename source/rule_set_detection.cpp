#include "source/rule_set_detection.h"

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "pub/ini_file.h"
#include "source/source_loader.h"
#include "source/statements.h"

namespace p2q {
namespace {

// At most this many non-empty codes are examined: the limit is tested after the count has been
// raised, so the sample holds 101 codes when the table has that many.
constexpr int kSampleLimit = 100;

}  // namespace

RuleSetGuess DetectRuleSet(std::string_view sourceFile) {
    RuleSetGuess guess;
    guess.hint = ReadIniString(JoinPath(ExtractFilePath(sourceFile), "datapath.ini"), "STATE", "DIR", "");
    std::string hint = guess.hint;
    guess.fromHint = Contains(hint, "2013") || Contains(hint, "2005");
    if (!guess.fromHint) {
        ScanSourceColumn(std::string(sourceFile), kQuotaTable, "DEH", [&guess](const std::string& text) {
            const std::string code = Trim(text);
            if (code.empty()) return true;
            if (code.front() == 'A' && code.find('-', 1) != std::string::npos) ++guess.rangeStyleCount;
            ++guess.sampleCount;
            return guess.sampleCount <= kSampleLimit;
        });
        // More than 0.8 of the sample, strictly: 81 of 100 counts, 80 of 100 does not.
        const bool rangeStyle = guess.rangeStyleCount > 0 && guess.sampleCount > 0 &&
                                guess.rangeStyleCount * 5 > guess.sampleCount * 4;
        hint = RuleSetName(rangeStyle ? RuleSet::Building2013 : RuleSet::Building2005);
    }
    guess.ruleSet = Contains(hint, "2013") ? RuleSet::Building2013 : RuleSet::Building2005;
    return guess;
}

}  // namespace p2q
