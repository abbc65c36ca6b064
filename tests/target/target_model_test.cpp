// The text forms of the target model that both routes share: resource codes, resource lists,
// units, material lines, measures seed rows and mix codes.

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "target/material_line.h"
#include "target/measure_seed.h"
#include "target/mix_code.h"
#include "target/resource_code.h"
#include "target/rule_library.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

std::string U8(const std::string& cp936) { return Utf8FromCp936(cp936); }

TEST(NormalizeResourceCode, CleansCodesOfCompositions) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {" 04010001补 ", "04010001"},     // blanks and the supplement mark go
        {"abc换注补", "ABC"},             // each mark once, letters upper case
        {"A补B补", "AB补"},               // only the first occurrence
        {"0401000100123", "040100010"},   // 13 bytes: first 9
        {"04010001001", "04010001001"},   // 11 bytes: kept whole
        {"040100010012补", "040100010"},  // 12 bytes once the mark is gone
        {"04010001/1", "04010001"},
        {"0401$2/2", "0401"},
        {"1234/1/1", "1234/1"},          // "/1" removed once
        {"p05a0001xyz99", "P05A0001X"},  // letters and digits alone: upper case, first 9
        {"ab12", "AB12"},
    };
    for (const auto& c : cases) {
        std::string code = Cp936FromUtf8(c.in);
        NormalizeResourceCode(code);
        EXPECT_EQ(U8(code), c.out) << c.in;
    }
}

TEST(ResourceList, KeepsPriceVariant1) {
    TextList list({"00010001/1=1.2", "00010001/2=1.5", "04010001=0.3", "", "x/2", "y/1/1=2"});
    KeepPriceVariant1(list);
    EXPECT_EQ(list, TextList({"00010001=1.2", "04010001=0.3", "", "y/1=2"}));
    // The same from a text, in every way a text breaks its lines.
    for (const char* text : {"00010001/1=1.2\r\n00010001/2=1.5\r\n04010001=0.3\r\n\r\nx/2\r\ny/1/1=2",
                             "a/1\nb/2\rc\r\n\n\r/2\r\n", "", "\r\n", "/1", "/2/1=3\r\n1/1/2"}) {
        TextList lines;
        lines.SetText(text);
        KeepPriceVariant1(lines);
        EXPECT_EQ(PriceVariant1Text(text), lines.Text()) << text;
    }
}

TEST(Units, FirstAlternativeAndFactor) {
    EXPECT_EQ(FirstUnitAlternative("m2|100m2"), "m2");
    EXPECT_EQ(FirstUnitAlternative(""), "");
    EXPECT_EQ(FirstUnitAlternative("|m"), "");
    const struct {
        const char* unit;
        double factor;
    } cases[] = {{"100m2", 100}, {"10000m2", 10000}, {"m3", 1},  {"10m3", 10},
                 {"1000m3", 1000}, {"", 1},          {"1t", 1},  {"10|m", 10}};
    for (const auto& c : cases) EXPECT_EQ(UnitFactor(c.unit), c.factor) << c.unit;
}

TEST(MaterialLine, TenFieldsJoinedByTheSeparator) {
    const std::string name = "水泥 32.5"_cp, resourceClass = "材料"_cp;
    const MaterialFields fields{"04010001", name, "kg", "0.32", "0.35", "311", "1", resourceClass};
    const std::string s(kMaterialSeparator);
    EXPECT_EQ(ComposeMaterialLine(2, fields), "2" + s + "04010001" + s + "水泥 32.5"_cp + s + "kg" + s +
                                                 "0.32" + s + "0.35" + s + "311" + s + "1" + s +
                                                 "乙供"_cp + s + "材料"_cp);
    EXPECT_EQ(ComposeMaterialLine(1, MaterialFields{}), "1" + s + s + s + s + s + s + s + s + "乙供"_cp + s);
}

TEST(MeasureSeed, PiecesBecomeFieldsInOrder) {
    const MeasureSeedRow row = ParseMeasureSeedValue("F1=x;F2=y;F1=z;Q='a'=b");
    ASSERT_EQ(row.fields.size(), 4u);
    EXPECT_EQ(row.fields[0].field, "F1");
    EXPECT_EQ(row.fields[0].text, "x");
    EXPECT_EQ(row.fields[1].text, "y");
    EXPECT_EQ(row.fields[2].field, "F1");
    EXPECT_EQ(row.fields[2].text, "x");  // the first piece naming the field gives the text
    EXPECT_EQ(row.fields[3].text, "'a'=b");

    const MeasureSeedRow trailing = ParseMeasureSeedValue("A=1;");
    ASSERT_EQ(trailing.fields.size(), 2u);
    EXPECT_EQ(trailing.fields[1].field, "");  // empty last piece: empty column name
    EXPECT_EQ(ParseMeasureSeedValue("A").fields.at(0).field, "");
}

TEST(MeasureSeed, ReadsTheSectionInFileOrder) {
    test::TempDir dir;
    const std::string ini = SystemPath(dir / "Setup.ini");
    test::WriteFileBytes(dir / "Setup.ini",
                         Cp936FromUtf8("[其他]\r\na=x=1\r\n[措施表_自动写入内容]\r\n2=编号=011702;名称=脚手架\r\n"
                                       "一行说明，没有等号\r\n1=编号=011703\r\n"));  // a note is no row
    const auto rows = ReadMeasureSeedRows(ini, ProjectDbSeedSection());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fields.at(1).text, "脚手架"_cp);
    EXPECT_EQ(rows[1].fields.at(0).text, "011703");
    EXPECT_TRUE(ReadMeasureSeedRows(SystemPath(dir / "missing.ini"), ProjectDbSeedSection()).empty());
}

class MixCode : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFileBytes(dir_ / "DeHuansuan.ini", Cp936FromUtf8(R"([砼类型]
80212=B=0
802=Z=0
[石径]
GD20=B=1
GD40=C=1
[砼]
C15=A=2
C20=B=2
M5=X=9
砂浆=Y=2
[水泥]
42.5=B=3
[石子]
砾石=B=4
[材料]
细石=A=1
水泥砂浆=1
砂浆=2=5
[砂子]
细砂=C=6
)"));
        rules_ = ReadMixCodingRules(SystemPath(dir_ / "DeHuansuan.ini"));
    }
    std::string Code(const char* code, const char* name) const {
        return ComposeMixCode(code, Cp936FromUtf8(name), rules_, ProjectMixDefaults(), TypeKeyMatch::AtStart);
    }
    test::TempDir dir_;
    MixCodingRules rules_;
};

TEST_F(MixCode, SlotsFromTheSections) {
    EXPECT_EQ(Code("99999999", "木模板"), "ACCAA0B");                       // nothing matches
    EXPECT_EQ(Code("80212001", "泵送砼 碎石GD20 C20 水泥42.5"), "BBBBA0B");
    EXPECT_EQ(Code("80210001", "现浇砼 碎石GD40 C15"), "ZCAAA0B");           // first matching key only
    EXPECT_EQ(Code("08021000", "砼"), "ACCAA0B");                             // type key only at the start
}

TEST_F(MixCode, LaterSectionWinsAndUnusableLinesStopTheirSection) {
    // 细石 (材料) overwrites the stone size that GD20 (石径) set.
    EXPECT_EQ(Code("80211001", "细石砼 砾石GD20 C20 细砂"), "ZABAB0C");
    // M5 matches with slot 9 and 水泥砂浆 has no slot: both leave the slots unchanged.
    EXPECT_EQ(Code("04310001", "水泥砂浆 M5"), "ACCAA0B");
    EXPECT_EQ(ComposeMixCode("1", "", MixCodingRules{}, ProjectMixDefaults(), TypeKeyMatch::AtStart), "ACCAA0B");
}

TEST(ConversionText, OverlaysNonZeroCharacters) {
    const struct {
        const char* code;
        const char* conversion;
        const char* result;
    } cases[] = {{"ACBAA0B", "000", "ACBAA0B"},     {"ACBAA0B", "A0D", "ACDAA0B"},
                 {"ACBAA0B", "0000000B9", "ACBAA0B"}, {"ACB", "0000X", "ACB"},
                 {"", "ABC", ""},                     {"MCBAA1B", "00C", "MCCAA1B"}};
    for (const auto& c : cases) EXPECT_EQ(OverlayConversionText(c.code, c.conversion), c.result) << c.conversion;
}

TEST(RuleSet, NamesAndPlacesInTheWindowsList) {
    for (RuleSet ruleSet : kRuleSets) {
        EXPECT_EQ(RuleSetNamed(RuleSetName(ruleSet)), ruleSet);
        EXPECT_EQ(RuleSetAt(RuleSetIndex(ruleSet)), ruleSet);
    }
    EXPECT_EQ(U8(RuleSetName(RuleSet::Building2005)), "建筑2005");
    EXPECT_EQ(RuleSetIndex(RuleSet::Building2005), 1);
    EXPECT_EQ(RuleSetNamed("建筑2013 "_cp), std::nullopt);  // names match exactly
    EXPECT_EQ(RuleSetAt(-1), RuleSet::Building2013);        // no selection goes the project-database way
}

TEST(RuleLibrary, FoldersAndArchiveEntries) {
    EXPECT_EQ(U8(RuleLibraryFolder("/opt/p2q/", RuleSet::Building2013)), "/opt/p2q/定额_建筑2013");
    EXPECT_EQ(U8(RuleLibraryFolder("/opt/p2q/", RuleSet::Building2005)), "/opt/p2q/定额_建筑2005");
    EXPECT_EQ(ProjectFolder("/save", "A001"), std::string("/save") + kPathSeparator + "A001");
    EXPECT_EQ(ProjectFolder("/save/", "A001"), "/save/A001");
    const auto entries = ProjectDbArchiveEntries("G-01");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(U8(entries[0].key), "工程号");
    EXPECT_EQ(U8(entries[1].key), "工程编号");
    EXPECT_EQ(entries[1].value, "G-01");
    const auto legacy = LegacyArchiveEntries("G-01");
    ASSERT_EQ(legacy.size(), 8u);
    EXPECT_EQ(legacy[2].value, "");  // 工程编号 stays empty in a legacy project
}

}  // namespace
}  // namespace p2q
