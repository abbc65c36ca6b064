/*
 * Checks how DetectRuleSet picks one of two rule sets for a source file. A datapath.ini beside the
 * source answers first, and each such case names a source that was never written. Without that
 * hint the quota codes are sampled, and the share of codes shaped like A1-1 decides. A source that
 * cannot be read, or that has no quota table, ends in an Error instead of a guess. Each case works
 * in its own temporary directory, so no hint file leaks into the next one.
 */
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "source/rule_set_detection.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

using test::QuotaSourceRow;
using test::SourceFileLayout;

// A source whose DEGCLJK holds `codes` in this order.
std::string SourceWithCodes(const test::TempDir& dir, const std::vector<std::optional<std::string>>& codes) {
    SourceFileLayout layout;
    int id = 0;
    // Ids count up from 1 with the position in `codes`, and a nullopt stays a null code, so the
    // cases can tell null from empty text.
    for (const auto& code : codes) layout.quotas.push_back({++id, code, "x", "", std::nullopt, 1, "1"});
    test::WriteSourceFile(dir / "source.tdb", layout);
    return SystemPath(dir / "source.tdb");
}

std::vector<std::optional<std::string>> Repeat(int count, const std::string& code) {
    return std::vector<std::optional<std::string>>(static_cast<std::size_t>(count), code);
}

std::vector<std::optional<std::string>> Join(std::vector<std::optional<std::string>> a,
                                             const std::vector<std::optional<std::string>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DetectRuleSet, TheHintBesideTheFileDecidesWithoutOpeningIt) {
    struct Case {
        std::string dir;
        std::string ruleSet;
    } cases[] = {
        {"D:\\PKPM\\建筑2013\\", "建筑2013"},
        {"D:\\PKPM\\2005定额", "建筑2005"},
        {"2005 and 2013", "建筑2013"},  // "2013" wins
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The directory is turned into code page 936 before it is written, so the names are
        // compared in that encoding below as well.
        test::WriteFileBytes(dir / "datapath.ini", "[STATE]\r\nDIR=" + Cp936FromUtf8(c.dir) + "\r\n");
        // The source file does not even exist: the hint alone answers.
        const RuleSetGuess guess = DetectRuleSet(SystemPath(dir / "missing.tdb"));
        EXPECT_EQ(RuleSetName(guess.ruleSet), Cp936FromUtf8(c.ruleSet)) << c.dir;
        EXPECT_EQ(RuleSetIndex(guess.ruleSet), c.ruleSet == "建筑2013" ? 0 : 1);
        EXPECT_TRUE(guess.fromHint);
    }
}

TEST(DetectRuleSet, OtherwiseTheShapeOfTheQuotaCodesDecides) {
    // Index 0 needs a share above 0.8: 81 of 100 passes, 80 of 100 does not. Blank and null codes
    // are left out before the share is taken, so the fourth case counts 3 of 3 once the spaces
    // around A4-18 are ignored. An empty sample gives index 1.
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> codes;
        int ruleSetIndex, sample, rangeStyle;
    } cases[] = {
        {"81 of 100", Join(Repeat(81, "A1-1"), Repeat(19, "101")), 0, 100, 81},
        {"80 of 100 is not more than 0.8", Join(Repeat(80, "A1-1"), Repeat(20, "101")), 1, 100, 80},
        {"the 101st code ends the scan", Join(Repeat(101, "A10-23"), Repeat(300, "B1-2")), 0, 101, 101},
        {"blank codes do not enter the sample",
         Join(Join(Repeat(5, "  "), {std::nullopt, std::string("")}), Repeat(3, " A4-18 ")), 0, 3, 3},
        {"letter case, a leading hyphen and other letters do not count",
         {std::string("a1-1"), std::string("-A1"), std::string("B1-2"), std::string("A12"), std::string("A1-1")}, 1, 5, 1},
        {"an empty table", {}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const RuleSetGuess guess = DetectRuleSet(SourceWithCodes(dir, c.codes));
        EXPECT_EQ(RuleSetIndex(guess.ruleSet), c.ruleSetIndex) << c.what;
        EXPECT_EQ(guess.sampleCount, c.sample) << c.what;
        EXPECT_EQ(guess.rangeStyleCount, c.rangeStyle) << c.what;
        EXPECT_FALSE(guess.fromHint);
    }
}

TEST(DetectRuleSet, AnUnreadableSourceIsAnError) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "bad.tdb", "not a database");
    EXPECT_THROW(DetectRuleSet(SystemPath(dir / "bad.tdb")), Error);
    SourceFileLayout noQuotas;
    noQuotas.withQuotaTable = false;
    test::WriteSourceFile(dir / "bills.tdb", noQuotas);
    try {
        DetectRuleSet(SystemPath(dir / "bills.tdb"));
        FAIL() << "no error";
    } catch (const Error& error) {
        // The message has to name the table that is absent, so that a file holding bills alone can
        // be told from a damaged one.
        EXPECT_NE(std::string(error.what()).find("DEGCLJK"), std::string::npos);
    }
}

}  // namespace
}  // namespace p2q
