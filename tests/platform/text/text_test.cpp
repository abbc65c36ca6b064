#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "platform/text/text_list.h"

namespace p2q {
namespace {

TEST(Trim, RemovesSpacesAndControlCharactersAtBothEnds) {
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1F "), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("　砼　"_cp), "　砼　"_cp);  // the full-width space is a character, not a blank
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x "), "  x");
}

TEST(AnsiUpperCase, FoldsLettersButNeverTrailBytes) {
    EXPECT_EQ(AnsiUpperCase("a4-10换"_cp), "A4-10换"_cp);
    // 0xB1 0x61 is not a character, but "乙" is 0xD2 0xD2 and "檦" has the trail byte 0x61 ('a').
    const std::string withLowerTrail = "檦"_cp;
    ASSERT_EQ(withLowerTrail.size(), 2u);
    EXPECT_EQ(AnsiUpperCase(withLowerTrail), withLowerTrail);
    EXPECT_EQ(AnsiUpperCase("ａｂ"_cp), "ＡＢ"_cp);
    EXPECT_TRUE(SameTextIgnoringCase("PbVa", "PBVA"));
    EXPECT_FALSE(SameTextIgnoringCase("PbVa", "PbV"));
    EXPECT_TRUE(SameTextIgnoringCase("工程档案"_cp, "工程档案"_cp));
}

// Texts of ideographs and ASCII are compared without the detour through Unicode: every two-byte
// character outside the rows 0xA1-0xA9 must have no upper case the code page holds, and such
// texts must compare as their upper cases do.
TEST(SameTextIgnoringCase, AgreesWithUpperCaseAndNothingOutsideTheSymbolRowsHasACase) {
    int cased = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        if (lead >= 0xA1 && lead <= 0xA9) continue;
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
            if (AnsiUpperCase(character) != character && ++cased <= 5) ADD_FAILURE() << std::hex << lead << ' ' << trail;
        }
    }
    EXPECT_EQ(cased, 0);

    const std::string texts[] = {"人工费"_cp, "定额人工费"_cp, "人工费a"_cp, "人工费A"_cp, "檦"_cp, "檁"_cp,
                                 "a檦"_cp,   "A檦"_cp,       "ａ费"_cp,    "Ａ费"_cp,    "PbVa", "PBVA", "", "\x81",
                                 "费\x81"_cp};
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            EXPECT_EQ(SameTextIgnoringCase(a, b), AnsiUpperCase(a) == AnsiUpperCase(b))
                << Utf8FromCp936(a) << " / " << Utf8FromCp936(b);
        }
    }
}

TEST(TextList, TextIsEveryLineFollowedByCrLf) {
    TextList list;
    EXPECT_EQ(list.Text(), "");
    list.Add("a");
    list.Add("");
    list.Add("b");
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

TEST(TextList, SettingTheTextSplitsAtCrLfCrOrLf) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR are two line ends
        {"a\r\n\r\n", {"a", ""}},
    };
    for (const auto& c : cases) {
        TextList list;
        list.SetText(c.text);
        EXPECT_EQ(list.Lines(), c.lines) << c.text;
    }
}

// Every text of up to seven characters of "a", CR and LF splits as the rule says, looked at one
// character after the other.
TEST(TextList, EveryShortTextSplitsAsTheRuleSays) {
    const auto byRule = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = start;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
            lines.push_back(text.substr(start, end - start));
            if (end < text.size() && text[end] == '\r') ++end;
            if (end < text.size() && text[end] == '\n') ++end;
            start = end;
        }
        return lines;
    };
    const char alphabet[] = {'a', '\r', '\n'};
    std::vector<std::string> texts = {""};
    for (std::size_t length = 1, from = 0; length <= 7; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i) {
            for (const char c : alphabet) texts.push_back(texts[i] + c);
        }
        from = to;
    }
    for (const std::string& text : texts) {
        TextList list;
        list.SetText(text);
        ASSERT_EQ(list.Lines(), byRule(text)) << testing::PrintToString(text);
    }
}

TEST(TextList, NamesAndValuesAreAroundTheFirstEquals) {
    TextList list({"C10=10=1", "noequals", "=empty", "Key=", "key=second"});
    EXPECT_EQ(list.Name(0), "C10");
    EXPECT_EQ(list.Value(0), "10=1");
    EXPECT_EQ(list.Name(1), "noequals");
    EXPECT_EQ(list.Value(1), "");
    EXPECT_EQ(list.Name(2), "");
    EXPECT_EQ(list.Value(2), "empty");
    EXPECT_EQ(list.IndexOfName("KEY"), 3);  // letter case ignored, first line wins
    EXPECT_EQ(list.ValueOf("c10"), "10=1");
    EXPECT_EQ(list.IndexOfName("missing"), -1);
    EXPECT_EQ(list.ValueOf("missing"), "");
}

}  // namespace
}  // namespace p2q
