/*
 * Checks the two ways of cutting a text at a separator: into all of its pieces, or into a head and
 * a tail. Both write into variables of the caller, which the tests fill beforehand to show that
 * old content is replaced.
 */
#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "pub/split.h"

namespace p2q {
namespace {

TEST(SplitText, GivesEveryPieceUntrimmedTheLastOneEvenWhenEmpty) {
    struct Case {
        std::string text, separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a;b;", ";", {"a", "b", ""}},
        {"", ";", {}},
        {"abc", ";", {"abc"}},
        {" a ;; b", ";", {" a ", "", " b"}},
        {"100m2|m2", "|", {"100m2", "m2"}},
        {"a==b", "==", {"a", "b"}},
        {"abc", "", {"abc"}},
        {"F1=x;F2=y"_cp, ";", {"F1=x", "F2=y"}},
    };
    for (const auto& c : cases) {
        // Without this line the empty text, which gives no pieces at all, would pass even if the
        // list were never cleared.
        TextList list({"left over"});
        SplitText(c.text, c.separator, list);
        EXPECT_EQ(list.Lines(), c.pieces) << c.text;
    }
}

TEST(SplitFirst, SplitsAtTheFirstOccurrenceOnly) {
    struct Case {
        std::string text, separator, head, tail;
    } cases[] = {
        {"A1-2-3", "-", "A1", "2-3"},
        {"A12", "-", "", ""},
        {"-x", "-", "", "x"},
        {"x=", "=", "x", ""},
        {"abc", "", "", ""},
    };
    for (const auto& c : cases) {
        // A text without the separator must empty both: "A12" gives "" and "", not "A12" as the
        // head.
        std::string head = "stale", tail = "stale";
        SplitFirst(c.text, c.separator, head, tail);
        EXPECT_EQ(head, c.head) << c.text;
        EXPECT_EQ(tail, c.tail) << c.text;
    }
}

}  // namespace
}  // namespace p2q
