// Material lines: the component lines of a composite resource, kept by a library between
// compositions, are the lines composed afresh; a composition that a missing component ended keeps
// nothing.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "target/material_lines.h"

namespace p2q {
namespace {

class FakeLibrary : public ResourceLibrary {
public:
    explicit FakeLibrary(bool keeps, bool passOverComponents = true) : keeps_(keeps), passOver_(passOverComponents) {
        Add({"P1", "砂浆"_cp, "m3", "200", "210", "", "C1=0.5\r\nC2=0.0001\r\nC3=2\r\n", "配比"_cp});
        Add({"J1", "搅拌机"_cp, "台班"_cp, "90", "95", "", "C1=1\r\n", "机械"_cp});
        Add({"C1", "水泥"_cp, "t", "300", "320", "水泥"_cp, "", "材料"_cp});
        Add({"C2", "水"_cp, "m3", "4", "4", "", "", "材料"_cp});
    }
    const ResourceRecord* Find(const std::string& code) override {
        ++finds[code];
        const auto found = records_.find(code);
        return found == records_.end() ? nullptr : &found->second;
    }
    bool PassOverMissingResource() override { return true; }
    bool PassOverMissingComponent() override { return passOver_; }
    ComponentLines* KeptComponentLines() override { return keeps_ ? &kept_ : nullptr; }

    std::map<std::string, int> finds;

private:
    void Add(ResourceRecord record) {
        const std::string code = record.code;
        records_.emplace(code, std::move(record));
    }
    bool keeps_;
    bool passOver_;
    std::map<std::string, ResourceRecord> records_;
    ComponentLines kept_;
};

TextList Lines(std::initializer_list<std::string> lines) {
    TextList list;
    for (const std::string& line : lines) list.Add(line);
    return list;
}

TEST(MaterialLines, KeptComponentLinesAreTheLinesComposedAfresh) {
    const TextList lists[] = {Lines({"P1=1.5", "J1=0.2"}), Lines({"J1=0.3", "P1=2"}), Lines({"P1=1=主材"}),
                              Lines({"C1=1", "P1=0.5"})};
    FakeLibrary keeping(true), fresh(false);
    for (int round = 0; round < 2; ++round) {
        for (const TextList& list : lists) {
            for (int level : {1, 2}) {
                const auto kept = ComposeMaterialLines(keeping, list, TextList(), level);
                const auto composed = ComposeMaterialLines(fresh, list, TextList(), level);
                ASSERT_TRUE(kept && composed);
                EXPECT_EQ(kept->Text(), composed->Text()) << Utf8FromCp936(list.Text()) << " at level " << level;
            }
        }
    }
    // The components of P1 as a 配比 and as a 主材, each at two levels, were looked up once each.
    EXPECT_EQ(keeping.finds["C3"], 4);
    EXPECT_GT(fresh.finds["C3"], 4);
}

TEST(MaterialLines, ACompositionEndedByAMissingComponentKeepsNothing) {
    FakeLibrary library(true, false);
    EXPECT_FALSE(ComposeMaterialLines(library, Lines({"P1=1"}), TextList(), 1));
    EXPECT_FALSE(ComposeMaterialLines(library, Lines({"P1=1"}), TextList(), 1));
    EXPECT_EQ(library.finds["C3"], 2);
    EXPECT_TRUE(library.KeptComponentLines()->empty());
}

// The text composed straight from a list is the text of the list of lines, for a list given as
// lines or as a text (broken every way), with and without kept components, with resources passed
// over, and empty where a missing component ends the composition.
TEST(MaterialLines, LinesComposedAsATextAreTheTextOfTheLines) {
    const std::string texts[] = {"P1=1.5\r\nJ1=0.2\r\n",
                                 "J1=0.3\nX9=1\rP1=2",
                                 "P1=1=主材\r\n\r\nC2=3"_cp,
                                 "C1=1=设备\r\nP1=0.5\r\nC2=0.25\n"_cp,
                                 "",
                                 "bad line\r\nC2=1"};
    for (const bool keeps : {true, false}) {
        for (const bool passOver : {true, false}) {
            FakeLibrary library(keeps, passOver);
            for (int round = 0; round < 2; ++round) {
                for (const std::string& text : texts) {
                    TextList list;
                    list.SetText(text);
                    for (int level : {1, 2}) {
                        const std::string expected =
                            ComposeMaterialLines(library, list, TextList(), level).value_or(TextList()).Text();
                        EXPECT_EQ(ComposeMaterialLinesText(library, text, level), expected) << Utf8FromCp936(text);
                        EXPECT_EQ(ComposeMaterialLinesText(library, list, level), expected) << Utf8FromCp936(text);
                        if (!passOver && text.find("P1") != std::string::npos) {
                            EXPECT_EQ(expected, "");
                        }
                    }
                }
            }
        }
    }
}

// A replacement's lines glued to a group's give what joining the texts and splitting them again
// gives, for lines that the text form changes (blanks at its ends, line ends inside a line, blank
// lines) and for those it keeps.
TEST(MaterialLines, ReplacementLinesGlueAsTheirTextsDo) {
    const std::vector<std::vector<std::string>> groups = {
        {},
        {"1=C1=水泥"_cp},
        {"1=C1=水泥"_cp, "2=C3=x=主材"_cp},
        {"1=a", "", "1=b"},
        {" 1=a", "1=b"},
        {"1=a", "1=b "},
        {"1=a", "1=b", ""},
        {"1=a", "  "},
        {"1=a\r\n1=b", "1=c"},
        {"1=a", "1=b\r"},
        {"1=a\n", "1=b"},
        {"1=尾"_cp},
    };
    const std::vector<std::vector<std::string>> replacements = {
        {}, {"==1=R=r"}, {"==1=R=r", "==2=K=k"}, {"==1=R\r\n=r"}, {"== ", "==2=K"}, {""},
    };
    for (const auto& group : groups) {
        for (const auto& replaced : replacements) {
            TextList glued{group}, joined{group};
            GlueReplacementLines(glued, TextList{replaced});
            joined.SetText(Trim(joined.Text()) + TextList{replaced}.Text());
            EXPECT_EQ(glued, joined) << Utf8FromCp936(TextList{group}.Text()) << " + "
                                     << Utf8FromCp936(TextList{replaced}.Text());
        }
    }
}

}  // namespace
}  // namespace p2q
