// The sample rule library 建筑2013 that the build places beside the executables: a project can be
// created from it, its mixes code and replace as its settings intend, and every resource that its
// quotas name is in its resource library.

#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "target/material_line.h"
#include "target/projectdb/library_lookups.h"
#include "target/projectdb/mix_coding.h"
#include "target/projectdb/project_databases.h"
#include "tests/support/test_support.h"
#include "tests/target/projectdb/pdb_test_support.h"

namespace p2q {
namespace {

using test::QueryRows;
using test::Rows;
using test::SystemPathOf;

// Gives each test its own copy of the built library, a project created from it and coded mixes, so
// no test sees another's changes.
class SampleLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path built = std::filesystem::path(P2Q_BINARY_DIR) / "bin" / u8"定额_建筑2013";
        // A skip in SetUp also keeps the test body from running, so a build without the sample
        // library reports skips, not failures.
        if (!std::filesystem::exists(built / u8"建筑2013.DB")) {
            GTEST_SKIP() << "sample rule library not built: build the target p2q_sample_rule_library";
        }
        // A copy: the mix coding writes into the library.
        std::filesystem::copy(built, library());
        // Must precede the coding: the fixture never calls OpenLibrary itself.
        ASSERT_TRUE(CreateProjectDatabase(databases_, SystemPathOf(dir_ / "G1"), SystemPathOf(library()), "G1"));
        CodeProjectMixes(databases_);
        // CodeProjectMixes tells of a failure through a message, so an empty list is the sign that
        // the coding went through.
        ASSERT_TRUE(messages_.messages.empty());
    }
    // Destination of the copy. Without the recursive option, std::filesystem::copy takes the files
    // directly in the source folder but not the contents of subfolders.
    std::filesystem::path library() const { return dir_ / u8"定额_建筑2013"; }
    test::TempDir dir_;
    test::RecordingMessages messages_;
    ProjectDatabases databases_{messages_};
};

TEST_F(SampleLibrary, SeedsTheMeasuresWithBothAnchors) {
    const Rows rows = QueryRows(databases_.Project(), "select Sort from 措施表 where 编号 in ('011702','011703')");
    EXPECT_EQ(rows, (Rows{{"3"}, {"4"}}));
    EXPECT_EQ(QueryRows(databases_.Project(), "select count(*) from 措施表"), (Rows{{"12"}}));
}

TEST_F(SampleLibrary, HasQuotasInEveryDivision) {
    for (int division = 1; division <= 22; ++division) {
        // The dash belongs to the prefix: "A1-" matches division 1 only, while "A1" would also
        // match "A10-" to "A19-".
        const std::string prefix = "A" + std::to_string(division) + "-";
        const Rows count = QueryRows(databases_.Library(),
                                     "select count(*) from 定额库 where substr(编号, 1, " +
                                         std::to_string(prefix.size()) + ") = '" + prefix + "'");
        EXPECT_NE(count.at(0).at(0), "0") << prefix;
    }
    // Makes sure the sample has lines of price variant 2 and units with alternatives, the cases
    // that KeepPriceVariant1 and FirstUnitAlternative exist for.
    EXPECT_NE(QueryRows(databases_.Library(), "select count(*) from 定额库 where 材料 like '%/2=%'"), (Rows{{"0"}}));
    EXPECT_NE(QueryRows(databases_.Library(), "select count(*) from 定额库 where 单位 like '%|%'"), (Rows{{"0"}}));
    EXPECT_EQ(QueryRows(databases_.Library(), "select count(*) from 项目库 where length(编号) <> 12"), (Rows{{"0"}}));
}

TEST_F(SampleLibrary, MixesCodeAndReplaceAsTheSettingsIntend) {
    // The order by clause matters, since Rows are compared in sequence.
    const Rows codes = QueryRows(databases_.Library(),
                                 "select 编号, PbVa from 资源库 where 编号 in "
                                 "('80210002','80211001','04310001','04311003') order by 编号");
    EXPECT_EQ(codes, (Rows{{"04310001", "MC6AASB"}, {"04311003", "NCHAAHB"}, {"80210002", "AC2AA0B"},
                           {"80211001", "CD2AB0C"}}));

    TextList replacements;
    // A "0" in the conversion text keeps the code's own character, so "A04B" sets positions 1, 3
    // and 4 and leaves position 2. The other two resources yield no line.
    FindProjectMixReplacements(databases_, TextList({"00010001=18.16", "80210011=9.86", "04310003=0.31"}),
                               replacements, "A04B");
    EXPECT_EQ(replacements, TextList({"80210011=80210013"}));  // GD20 C20 32.5 becomes GD20 C30 42.5
    // The list still holds the first result, and the call replaces it. "008" turns the code
    // MC6AASB of 04310001 into MC8AASB, and its leading "0" limits the search to codes starting
    // with 04310.
    FindProjectMixReplacements(databases_, TextList({"04130001=5.236", "04310001=2.36"}), replacements, "008");
    EXPECT_EQ(replacements, TextList({"04310001=04310003"}));  // M5 becomes M10
}

TEST_F(SampleLibrary, EveryQuotaResourceAndComponentIsInTheLibrary) {
    // Installed before the lookups, so that a failure report from any quota ends up in `text` for
    // the last check.
    test::ReportCapture capture;
    const Rows quotas = QueryRows(databases_.Library(), "select 编号 from 定额库");
    // Without rows the loop would check nothing and the test would pass.
    ASSERT_FALSE(quotas.empty());
    for (const auto& row : quotas) {
        // QueryRows returned the code as UTF-8, but the library's statements take code page 936,
        // so it is converted back.
        SqliteStatement quota = databases_.Library()->Prepare(ProjectQuotaLookupSql(), {Cp936FromUtf8(row[0])});
        ASSERT_TRUE(quota.Found()) << row[0];
        TextList resources;
        resources.SetText(quota.TextByName("材料"_cp));
        // Lines ending in "/2" are dropped and "/1" is cut off first: "00010001/1=1.2" becomes
        // "00010001=1.2", a code that the library can hold.
        KeepPriceVariant1(resources);
        TextList output;
        BuildProjectMaterialLines(databases_, resources, TextList(), output, 1);
        // A lower bound, not equality: one resource may give more than one line. The empty report
        // below covers lookups that failed.
        EXPECT_GE(output.Count(), resources.Count()) << row[0];
    }
    EXPECT_EQ(Utf8FromCp936(capture.text), "");
}

}  // namespace
}  // namespace p2q
