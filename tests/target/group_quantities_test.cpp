// The formula lines of a group made ahead as one text are the lines made in turn, and the detail
// stands where the import expects it.

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "platform/text/text_list.h"
#include "source/source_query.h"
#include "source/statements.h"
#include "target/group_quantities.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

// The pass of CollectFormulaLines sets the yardstick, both the text and the row it ends on.
// MakeFormulaText must give the same text, replace what its output held ("old text") and leave the
// detail on row 1, or 0 when there are no rows; TakeFormulaText must then move it to the end as
// the first pass did. A1-1 has four rows, with a null quantity, 0.1 + 0.2 and 1e-7 to try the
// number formatting, and floors where 10 comes before 2 as text but after it as a number. A1-2 has
// one row without a floor, and A9-9 matches none.
TEST(FormulaText, IsTheTextOfTheFormulaLinesAndLeavesTheDetailWhereTheyWould) {
    for (const bool numericFloors : {false, true}) {
        test::TempDir dir;
        test::SourceFileLayout layout;
        layout.numericFloors = numericFloors;
        layout.quotas = {
            {1, "A1-1", "墙"_cp, "", "", 2.5, "3", 3},
            {2, "A1-1", "墙"_cp, "", "", std::nullopt, "1", 1},
            {3, "A1-1", "墙"_cp, "", "", 0.1 + 0.2, "2", 2},
            {4, "A1-1", "墙"_cp, "", "", 1e-7, "10", 10},
            {5, "A1-2", "柱"_cp, "", "", 4, std::nullopt, std::nullopt},
        };
        test::WriteSourceFile(dir / "source.tdb", layout);
        SourceConnection connection;
        connection.SetFile(SystemPath(dir / "source.tdb"));
        SourceQuery detail(connection, "detail");
        detail.SetSql(MissingQuotaGroupDetailSql(connection), "DEGCLJK");
        for (const char* code : {"A1-1", "A1-2", "A9-9"}) {
            detail.Open({std::string(code), std::string(code[3] == '1' ? "墙"_cp : code[3] == '2' ? "柱"_cp : "")});
            TextList lines;
            CollectFormulaLines(detail, lines);
            const long lastRow = detail.RecNo();

            std::string made = "old text";
            MakeFormulaText(detail, made);
            EXPECT_EQ(made, lines.Text()) << code << (numericFloors ? " numeric floors" : "");
            EXPECT_EQ(detail.RecNo(), detail.RecordCount() == 0 ? 0 : 1) << code;

            std::string text;
            TakeFormulaText(detail, made, text);
            EXPECT_EQ(text, lines.Text()) << code;
            EXPECT_EQ(detail.RecNo(), lastRow) << code;
            EXPECT_TRUE(detail.Eof()) << code;
        }
    }
}

}  // namespace
}  // namespace p2q
