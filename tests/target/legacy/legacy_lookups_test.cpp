// Rows of the legacy project tables completed from the library tables, and material lines built
// from 资源库.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>

#include "platform/error.h"
#include "platform/paradox/px_table.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "target/legacy/legacy_libraries.h"
#include "target/legacy/legacy_libraries_ahead.h"
#include "target/legacy/legacy_lookups.h"
#include "target/legacy/lines_alongside.h"
#include "target/material_line.h"
#include "tests/target/legacy/legacy_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using test::Cp;
using test::Sys;

class LegacyLookups : public ::testing::Test {
protected:
    void SetUp() override { test::MakeLegacyLibrary(dir / "lib", test::SmallLibrary()); }
    // The material lines of a resource list (UTF-8 lines, "¦" for the separator).
    // `shared`, when given, is used instead of a library of its own (whose lines it keeps).
    std::vector<std::string> Lines(const std::string& list, const std::vector<std::string>& replacements = {},
                                   LegacyLibraries* shared = nullptr) {
        std::optional<LegacyLibraries> own;
        LegacyLibraries& libraries = shared ? *shared : own.emplace(Sys(dir / "lib"));
        TextList resources, replaced;
        resources.SetText(Cp(list));
        for (const auto& line : replacements) replaced.Add(Cp(line));
        std::string output;
        BuildLegacyMaterialLines(libraries, resources, replaced, output, 1);
        // Every line ends in CR LF, the last one too.
        EXPECT_TRUE(output.empty() || output.ends_with("\r\n")) << output;
        TextList outputLines;
        outputLines.SetText(output);
        std::vector<std::string> lines;
        for (const auto& line : outputLines) {
            std::string text = Utf8FromCp936(line);
            for (std::size_t at = 0; (at = text.find("\xEE\x80\xAF", at)) != std::string::npos;) text.replace(at, 3, "¦");
            lines.push_back(text);
        }
        return lines;
    }
    test::TempDir dir;
};

TEST_F(LegacyLookups, QuotaRowGetsTheQuotasFieldsInEveryTemplate) {
    std::vector<std::string> lean = test::BillTemplateFields();
    std::erase_if(lean, [](const std::string& f) { return f.starts_with("综合费") || f.starts_with("附加费"); });
    for (const auto& fields : {test::BillTemplateFields(), lean}) {
        SCOPED_TRACE(fields.size());
        fs::remove_all(dir / "project");
        fs::create_directories(dir / "project");
        test::MakeTable(dir / "project", "001清单", {fields, {{"X", "旧名称"}}});
        LegacyLibraries libraries(Sys(dir / "lib"));
        ParadoxTable bill = ParadoxTable::Open(Sys(dir / "project"), Cp("001清单"));
        bill.Edit();
        bill.SetText(Cp("附注信息"), Cp("模板里的附注"));
        bill.Post();
        ASSERT_TRUE(libraries.Quotas().Locate(Cp("定额编号"), "01040018"));
        FillLegacyQuotaRow(bill, libraries.Quotas());
        bill.Post();
        const bool charges = fields.size() == test::BillTemplateFields().size();
        EXPECT_EQ(test::ReadTable(dir / "project", "001清单",
                                  {"编号", "名称", "单位", "基价", "标志", "附注信息", "材料", "定额人工费", "定额材料费",
                                   "定额机械费", "人工费", "材料费", "机械费"}),
                  std::vector<std::string>{"01040018|现浇砼 矩形柱 C20|10m3|2853.32|定额|∅|"
                                           "00010001=18.16⏎P050002=9.86⏎18010001=1⏎13050001=2=材料⏎|"
                                           "817.2|1917.08|119.04|817.2|1917.08|119.04"});
        if (charges) {
            EXPECT_EQ(test::ReadTable(dir / "project", "001清单", {"综合费", "附加费"}), std::vector<std::string>{"262.15|42.8"});
        }
    }
}

// Rows filled again and again from what is kept of their quotas are the rows the fill gives, in
// every template: with all the fields, without the charges, with 名称 in a memo (nothing kept then).
TEST_F(LegacyLookups, KeptQuotaRowsAreTheRowsTheFillGivesInEveryTemplate) {
    std::vector<std::string> lean = test::BillTemplateFields();
    std::erase_if(lean, [](const std::string& f) { return f.starts_with("综合费") || f.starts_with("附加费"); });
    std::vector<std::string> memoName = test::BillTemplateFields();
    std::replace(memoName.begin(), memoName.end(), std::string("名称:A:200"), std::string("名称:M:40"));
    for (const auto& fields : {test::BillTemplateFields(), lean, memoName}) {
        SCOPED_TRACE(fields.size() + (fields == memoName ? 100 : 0));
        for (const char* project : {"kept", "filled"}) {
            fs::remove_all(dir / project);
            fs::create_directories(dir / project);
            test::MakeTable(dir / project, "001清单", {fields, {}});
        }
        LegacyLibraries libraries(Sys(dir / "lib"));
        ParadoxTable kept = ParadoxTable::Open(Sys(dir / "kept"), Cp("001清单"));
        ParadoxTable filled = ParadoxTable::Open(Sys(dir / "filled"), Cp("001清单"));
        LegacyQuotaRowFill fill;
        for (const char* code : {"01040018", "01030001", "01040018", "01010012", "01030001", "01040018"}) {
            ASSERT_TRUE(libraries.Quotas().Locate(Cp("定额编号"), code));
            kept.Append();
            fill.Fill(kept, libraries.Quotas(), code);
            kept.Post();
            filled.Append();
            FillLegacyQuotaRow(filled, libraries.Quotas());
            filled.Post();
        }
        std::vector<std::string> names;
        for (const std::string& field : fields) names.push_back(field.substr(0, field.find(':')));
        EXPECT_EQ(test::ReadTable(dir / "kept", "001清单", names), test::ReadTable(dir / "filled", "001清单", names));
    }
}

TEST_F(LegacyLookups, ItemRowComesFromTheItemOfTheBillCodesFirstNineBytes) {
    LegacyLibraries libraries(Sys(dir / "lib"));
    ParadoxTable& items = libraries.Items();
    EXPECT_TRUE(LocateLegacyItem(items, " 010402001001 "));
    EXPECT_FALSE(LocateLegacyItem(items, "010402002001"));
    EXPECT_FALSE(LocateLegacyItem(items, "01040200"));
    ASSERT_TRUE(LocateLegacyItem(items, "010402001123"));
    test::MakeTable(dir / "lib", "001清单", {test::BillTemplateFields(), {{"X", "", "", "", "", "旧材料"}}});
    ParadoxTable bill = ParadoxTable::Open(Sys(dir / "lib"), Cp("001清单"));
    FillLegacyItemRow(bill, items);
    bill.Post();
    EXPECT_EQ(test::ReadTable(dir / "lib", "001清单", {"编号", "名称", "单位", "标志", "材料"}),
              std::vector<std::string>{"X|矩形柱|m3|项|∅"});

    // A library without the field 项目编号 has no item for any code.
    test::MakeTable(dir / "lib", "项目库", {{"项目名称:A:20", "单位:A:10"}, {{"平整场地", "m2"}}});
    LegacyLibraries without(Sys(dir / "lib"));
    EXPECT_FALSE(LocateLegacyItem(without.Items(), "010101001001"));
}

TEST_F(LegacyLookups, MaterialLinesLeaveOutWhatTheLibraryLacksAndKeepTheRest) {
    // A composite resource whose component is missing keeps its line and its other components;
    // components below 0.001 are left out; a machine's components are 机材; 主材 and 设备 come
    // last, their components where the resource was read; a resource the library lacks is left out.
    EXPECT_EQ(Lines("18010001=1\n00010001=18.16\nNOSUCH=1\nP050002=9.86\n99060001=0.39\n13050001=2\n13050001=1=材料\nno amount"),
              (std::vector<std::string>{
                  "2¦34110003¦电¦kW·h¦0.68¦0.75¦0.20¦¦乙供¦材料",
                  "1¦00010001¦综合人工¦工日¦45¦62¦18.16¦¦乙供¦人工",
                  "1¦P050002¦现浇砼 GD40 C20 水泥32.5¦m3¦184.1¦231¦9.86¦¦乙供¦配比",
                  "2¦04010001¦水泥 32.5¦kg¦0.28¦0.33¦311¦水泥¦乙供¦材料",
                  "1¦99060001¦灰浆搅拌机¦台班¦96¦103¦0.39¦¦乙供¦机械",
                  "2¦00010003¦机上人工¦工日¦45¦62¦1¦¦乙供¦机材",
                  "2¦34110003¦电¦kW·h¦0.68¦0.75¦8.61¦¦乙供¦机材",
                  "1¦13050001¦内墙乳胶漆¦kg¦13¦16¦1¦¦乙供¦材料",
                  "1¦18010001¦排气扇¦台¦210¦245¦1¦¦乙供¦设备",
                  "1¦13050001¦内墙乳胶漆¦kg¦13¦16¦2¦¦乙供¦主材",
              }));
    // A replaced mix: the replacement's line glued to the mix's, its components after "==".
    EXPECT_EQ(Lines("P050002=9.86=砼", {"p050002=P050004"}),
              (std::vector<std::string>{"1¦P050002¦现浇砼 GD40 C20 水泥32.5¦m3¦184.1¦231¦9.86¦¦乙供¦砼"
                                        "==1¦P050004¦现浇砼 GD40 C30 水泥42.5¦m3¦208.5¦258¦9.86¦¦乙供¦砼",
                                        "==2¦04010001¦水泥 32.5¦kg¦0.28¦0.33¦375¦水泥¦乙供¦材料"}));
}

// The resources read at once are those looked up one by one: the first record of a code in table
// order (a second one with the same code is passed over), none for a code 资源库 lacks.
TEST_F(LegacyLookups, ResourcesReadAtOnceAreThoseLookedUpOneByOne) {
    test::LegacyLibraryContents contents = test::SmallLibrary();
    contents.resources.rows.push_back({"00010001", "另一个人工", "工日", "1", "2", "", "", "人工"});
    test::MakeLegacyLibrary(dir / "dup", contents);
    LegacyLibraries one(Sys(dir / "dup")), all(Sys(dir / "dup"));
    all.KeepAllResources();
    for (const char* code : {"00010001", "P050002", "99060001", "NOSUCH"}) {
        const ResourceRecord* expected = one.Find(code);
        const ResourceRecord* kept = all.Find(code);
        ASSERT_EQ(kept != nullptr, expected != nullptr) << code;
        if (!kept) continue;
        EXPECT_EQ(std::tie(kept->code, kept->name, kept->unit, kept->basePrice, kept->infoPrice, kept->threeMaterials,
                           kept->materials, kept->mark),
                  std::tie(expected->code, expected->name, expected->unit, expected->basePrice, expected->infoPrice,
                           expected->threeMaterials, expected->materials, expected->mark))
            << code;
    }
    EXPECT_EQ(Utf8FromCp936(all.Find("00010001")->name), "综合人工");
    const std::string list = "18010001=1\n00010001=18.16\nNOSUCH=1\nP050002=9.86\n99060001=0.39\n13050001=2";
    EXPECT_EQ(Lines(list, {}, &all), Lines(list, {}, &one));
}

// The lines composed for a list are kept for the import: a list that comes again, with other
// replacements, another level or in another order, gets the lines a library of its own gives it.
TEST_F(LegacyLookups, MaterialLinesKeptForAListAreThoseOfItsOwnInputs) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> inputs = {
        {"P050002=9.86=砼", {"p050002=P050004"}},
        {"P050002=9.86=砼", {}},
        {"P050002=9.86=砼\n13050001=2", {}},
        {"13050001=2\nP050002=9.86=砼", {}},
        {"P050002=9.86=砼", {"p050002=P050004"}},
        {"P050002=9.86", {}},
    };
    LegacyLibraries shared(Sys(dir / "lib"));
    int turns = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto& [list, replacements] : inputs) {
            SCOPED_TRACE(list + " / " + std::to_string(replacements.size()) + " / round " + std::to_string(round));
            EXPECT_EQ(Lines(list, replacements, &shared), Lines(list, replacements));
        }
        // What was read is let go of (freed afterwards, on a thread of its own), with a turn of the
        // window, and read again as the lists come.
        if (round == 1) shared.LetGo([&turns] { ++turns; });
    }
    EXPECT_EQ(turns, 1);
    EXPECT_NE(Lines("P050002=9.86=砼", {"p050002=P050004"}, &shared), Lines("P050002=9.86=砼", {}, &shared));
    TextList resources, none;
    resources.SetText(Cp("13050001=2"));
    EXPECT_NE(shared.MaterialLines(resources, none, 1), shared.MaterialLines(resources, none, 2));
}

// The lines composed ahead are those the import composes for a quota row, under the very lists it
// asks for: the import composes none of them again, and a library that composed nothing ahead
// gives the same text.
TEST_F(LegacyLookups, MaterialLinesComposedAheadAreTheImportsOwn) {
    const std::vector<std::string> found = {"01010012", "01030001", "01040018", "01090001", "02050200"};
    test::MakeTable(dir / "lib", "001清单", {test::BillTemplateFields(), {}});
    // The lines of `code` as an import by bill composes them, with `libraries`.
    const auto importsLines = [&](LegacyLibraries& libraries, const std::string& code) {
        ParadoxTable bill = ParadoxTable::Open(Sys(dir / "lib"), Cp("001清单"));
        EXPECT_TRUE(libraries.Quotas().Locate(Cp("定额编号"), code));
        bill.Append();
        FillLegacyQuotaRow(bill, libraries.Quotas());
        TextList working;
        working.SetText(bill.Text(Cp("材料")));
        std::string output;
        BuildLegacyMaterialLines(libraries, working, TextList(), output, 1);
        return output;
    };
    LegacyLibrariesAhead ready(Sys(dir / "lib"), true);
    std::vector<std::string> codes = {" 01040018 ", "", "NOSUCH"};
    codes.insert(codes.end(), found.begin(), found.end());
    ready.ComposeAhead(codes);
    LegacyLibraries& ahead = ready.Take({});
    // The thread composes the five lists beside the import.
    for (int waited = 0; ready.ListsComposedAlongside() < found.size() && waited < 1000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(ready.ListsComposedAlongside(), found.size());
    LegacyLibraries fresh(Sys(dir / "lib"));
    for (const std::string& code : found) {
        EXPECT_EQ(importsLines(ahead, code), importsLines(fresh, code)) << code;
    }
    EXPECT_EQ(ahead.ComposedCount(), 0u) << "the import composed lines again";
    ready.Finish();

    // Taken without codes: nothing composed ahead.
    LegacyLibrariesAhead plain(Sys(dir / "lib"), false);
    EXPECT_EQ(plain.Take({}).ComposedCount(), 0u);
}

// What filling quota rows keeps of a quota, made beside the import, is what the import's own first
// fill of the quota gives: rows filled with it equal rows filled from the records. A quota whose
// values cannot be made so is the import's, which meets the fault itself; so is one the import
// claimed first.
TEST_F(LegacyLookups, QuotaRowsMadeAheadAreThoseTheImportFills) {
    // 综合费 as text: "abc" cannot be stored in the bill's number field.
    test::LegacyLibraryContents contents = test::SmallLibrary();
    std::replace(contents.quotas.fields.begin(), contents.quotas.fields.end(), std::string("综合费:N"),
                 std::string("综合费:A:20"));
    std::vector<std::string> good;
    for (const auto& row : contents.quotas.rows) good.push_back(row[0]);
    std::vector<std::string> bad = contents.quotas.rows.front();
    bad[0] = "01990001";
    bad[8] = "abc";
    contents.quotas.rows.push_back(bad);
    test::MakeLegacyLibrary(dir / "alpha", contents);
    for (const char* project : {"ahead", "plain"}) {
        fs::create_directories(dir / project);
        test::MakeTable(dir / project, "001清单", {test::BillTemplateFields(), {}});
    }
    ParadoxTable ahead = ParadoxTable::Open(Sys(dir / "ahead"), Cp("001清单"));
    ParadoxTable plain = ParadoxTable::Open(Sys(dir / "plain"), Cp("001清单"));

    LegacyLibrariesAhead ready(Sys(dir / "alpha"), true);
    std::vector<std::string> codes = {" 01040018 ", "", "NOSUCH", "01990001"};
    codes.insert(codes.end(), good.begin(), good.end());
    ready.ComposeAhead(codes, &ahead);
    LegacyLibraries& libraries = ready.Take({});
    QuotaRowsAhead* rows = ready.RowsAhead();
    ASSERT_NE(rows, nullptr);
    for (int waited = 0; rows->MadeCount() < good.size() && waited < 1000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(rows->MadeCount(), good.size()) << "01990001 is the import's";
    LegacyQuotaRowFill fill;
    fill.TakeAhead(rows);
    LegacyLibraries fresh(Sys(dir / "alpha"));
    for (int round = 0; round < 2; ++round) {
        for (const std::string& code : good) {
            ASSERT_TRUE(libraries.Quotas().Locate(Cp("定额编号"), code));
            ahead.Append();
            const LegacyQuotaRowFill::Kept& kept = fill.Fill(ahead, libraries.Quotas(), code);
            ahead.Post();
            ASSERT_TRUE(fresh.Quotas().Locate(Cp("定额编号"), code));
            plain.Append();
            FillLegacyQuotaRow(plain, fresh.Quotas());
            // The lines and the unit's factor of its rows without a conversion, as the import
            // works them out for a quota's row.
            TextList working;
            working.SetText(plain.Text(Cp("材料")));
            std::string lines;
            BuildLegacyMaterialLines(fresh, working, TextList(), lines, 1);
            ASSERT_NE(kept.lines, nullptr) << code;
            EXPECT_EQ(*kept.lines, lines) << code;
            EXPECT_EQ(kept.factor, UnitFactor(Trim(fresh.Quotas().Text(Cp("单位"))))) << code;
            plain.Post();
        }
    }
    const auto fault = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const Error& error) {
            return std::string(error.what()).find("abc") != std::string::npos;
        }
        return false;
    };
    ASSERT_TRUE(libraries.Quotas().Locate(Cp("定额编号"), "01990001"));
    ahead.Append();
    EXPECT_TRUE(fault([&] { fill.Fill(ahead, libraries.Quotas(), "01990001"); }));
    ahead.Cancel();
    ASSERT_TRUE(fresh.Quotas().Locate(Cp("定额编号"), "01990001"));
    plain.Append();
    EXPECT_TRUE(fault([&] { FillLegacyQuotaRow(plain, fresh.Quotas()); }));
    plain.Cancel();
    ready.Finish();
    std::vector<std::string> fields;
    for (const std::string& field : test::BillTemplateFields()) fields.push_back(field.substr(0, field.find(':')));
    EXPECT_EQ(test::ReadTable(dir / "ahead", "001清单", fields), test::ReadTable(dir / "plain", "001清单", fields));
    EXPECT_EQ(test::ReadTable(dir / "ahead", "001清单", fields).size(), 2 * good.size());

    // A quota the import claims before the thread comes to it is the import's for good; once the
    // import has told the order it needs the quotas in, only they are made.
    QuotaRowsAhead own(plain);
    LinesAlongside lines;
    for (const char* code : {"01010012", "01030001", "01040018", "01090001"}) {
        ASSERT_TRUE(fresh.Quotas().Locate(Cp("定额编号"), code));
        const std::string list = PriceVariant1Text(fresh.Quotas().Text(Cp("材料")));
        own.Read(code, fresh.Quotas(), list, lines.Add(code, list));
    }
    LegacyQuotaRowFill::Kept kept;
    EXPECT_FALSE(own.Claim("01010012", kept));
    own.NeedOrder({"01040018", "NOSUCH", "01010012", "01030001"});
    const std::atomic<bool> stop{false};
    own.MakeAll(lines, fresh, stop);
    EXPECT_EQ(own.MadeCount(), 2u);
    EXPECT_FALSE(own.Claim("01010012", kept));
    EXPECT_FALSE(own.Claim("01090001", kept)) << "not needed: not made";
    EXPECT_FALSE(own.Claim("NOSUCH", kept));
    EXPECT_TRUE(own.Claim("01030001", kept));
    EXPECT_EQ(Utf8FromCp936(kept.list), "00010001=11.97\r\n88010001=2.36\r\n99060001=0.39\r\n");
    EXPECT_EQ(kept.factor, 10);
}

// Each list is composed once, by whichever side comes to it first: a list the import has claimed
// is left to it, the others are composed beside it; unknown lists are the import's.
TEST_F(LegacyLookups, ListsComposedAlongsideAreComposedOnceByWhicheverSideComesFirst) {
    LegacyLibraries libraries(Sys(dir / "lib"));
    libraries.KeepAllResources();
    const TextList none;
    TextList first, second;
    first.SetText(Cp("00010001=18.16\nP050002=9.86"));
    second.SetText(Cp("99060001=0.39\n13050001=2"));
    LinesAlongside lines;
    lines.Add(MaterialLinesKey(first, none, 1), first.Text());
    lines.Add(MaterialLinesKey(second, none, 1), second.Text());
    lines.Add(MaterialLinesKey(second, none, 1), first.Text());         // a key once only
    EXPECT_EQ(lines.Claim(MaterialLinesKey(first, none, 1)), nullptr);  // the import's now
    std::atomic<bool> stop{false};
    lines.ComposeAll(libraries, stop);
    EXPECT_EQ(lines.Claim(MaterialLinesKey(first, none, 1)), nullptr);
    EXPECT_EQ(lines.Claim(MaterialLinesKey(first, none, 2)), nullptr);
    const std::string* composed = lines.Claim(MaterialLinesKey(second, none, 1));
    ASSERT_NE(composed, nullptr);
    LegacyLibraries fresh(Sys(dir / "lib"));
    EXPECT_EQ(*composed, fresh.MaterialLines(second, none, 1));
}

}  // namespace
}  // namespace p2q
