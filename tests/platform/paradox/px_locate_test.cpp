// Locate finds the first record in table order whose field shows the text exactly, and stays
// right while the table's own writes insert, split, append and change records.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/error.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/codepage.h"
#include "tests/platform/paradox/px_test_support.h"

namespace p2q {
namespace {

const std::vector<ParadoxField> kFields = {{"材料编号"_cp, ParadoxType::Alpha, 16},
                                           {"PbVa", ParadoxType::Alpha, 16},
                                           {"基价"_cp, ParadoxType::Number},
                                           {"Row", ParadoxType::Long},
                                           {"材料"_cp, ParadoxType::Memo, 20}};

void Add(ParadoxTable& table, bool insert, const std::string& code, const std::string& pbva, int row) {
    insert ? table.Insert() : table.Append();
    table.SetText("材料编号"_cp, code);
    table.SetText("PbVa", pbva);
    table.SetText("基价"_cp, std::to_string(row) + ".5");
    table.SetText("Row", std::to_string(row));
    table.Post();
}

TEST(ParadoxLocate, FindsTheFirstRecordInTableOrderExactly) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "L", kFields);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "L");
    Add(table, false, "P050001", "1000000", 1);
    Add(table, false, "p050001", "2000000", 2);
    Add(table, false, "P050002", "1000000", 3);
    Add(table, false, "P05000", "", 4);

    EXPECT_TRUE(table.Locate("PbVa", "1000000"));
    EXPECT_EQ(table.Text("Row"), "1");
    EXPECT_TRUE(table.Locate("材料编号"_cp, "p050001"));  // letter case counts
    EXPECT_EQ(table.Text("Row"), "2");
    EXPECT_EQ(table.RecNo(), 2u);
    EXPECT_FALSE(table.Locate("材料编号"_cp, "P0500"));  // no partial match
    EXPECT_FALSE(table.Locate("材料编号"_cp, "P050001 "));
    EXPECT_FALSE(table.Locate("材料编号"_cp, std::string(17, 'P')));  // longer than the field
    EXPECT_EQ(table.Text("Row"), "2");  // not found: the cursor stays
    EXPECT_TRUE(table.Locate("PbVa", ""));  // an empty text is NULL
    EXPECT_EQ(table.Text("Row"), "4");
    EXPECT_TRUE(table.Locate("基价"_cp, "3.50"));  // numbers by value
    EXPECT_EQ(table.Text("Row"), "3");
    EXPECT_FALSE(table.Locate("基价"_cp, "abc"));
    EXPECT_TRUE(table.Locate("row", "4"));
    EXPECT_FALSE(table.Eof());
    EXPECT_THROW(table.Locate("材料"_cp, "x"), Error);
    EXPECT_THROW(table.Locate("Missing", "x"), Error);

    // An insert in front of the first match becomes the first match.
    EXPECT_TRUE(table.Locate("PbVa", "1000000"));
    Add(table, true, "X", "1000000", 5);
    EXPECT_TRUE(table.Locate("PbVa", "1000000"));
    EXPECT_EQ(table.Text("Row"), "5");
    // An edit moves a record from one value to another.
    table.Edit();
    table.SetText("PbVa", "3000000");
    table.Post();
    EXPECT_TRUE(table.Locate("PbVa", "1000000"));
    EXPECT_EQ(table.Text("Row"), "1");
    EXPECT_TRUE(table.Locate("PbVa", "3000000"));
    EXPECT_EQ(table.Text("Row"), "5");
}

// Random inserts (splitting blocks), appends and edits against a plain list: every value's first
// record found by Locate is the one a scan finds.
TEST(ParadoxLocate, StaysRightThroughInsertsSplitsAndEdits) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "L", kFields, ParadoxTableOptions{.block_kb = 1});
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "L");
    struct Row {
        std::string code;
        int row;
    };
    std::vector<Row> model;
    std::mt19937 random(11);
    const auto code_of = [&](std::uint64_t n) { return "C" + std::to_string(n % 300); };  // many duplicates
    for (int n = 0; n < 1500; ++n) {
        if (n == 10) table.Locate("材料编号"_cp, "C1");  // the index exists from here on
        const auto action = random() % 10;
        if (model.empty() || action < 3) {
            Add(table, false, code_of(random()), "", n);
            model.push_back({table.Text("材料编号"_cp), n});
        } else if (action < 8) {
            const std::size_t position = random() % model.size();
            table.First();
            for (std::size_t i = 0; i < position; ++i) table.Next();
            Add(table, true, code_of(random()), "", n);
            model.insert(model.begin() + static_cast<long>(position), {table.Text("材料编号"_cp), n});
        } else {
            const std::size_t position = random() % model.size();
            table.First();
            for (std::size_t i = 0; i < position; ++i) table.Next();
            table.Edit();
            model[position].code = code_of(random());
            table.SetText("材料编号"_cp, model[position].code);
            table.Post();
        }
    }
    for (unsigned value = 0; value < 300; ++value) {
        const std::string code = code_of(value);
        const auto expected = std::find_if(model.begin(), model.end(), [&](const Row& r) { return r.code == code; });
        ASSERT_EQ(table.Locate("材料编号"_cp, code), expected != model.end()) << code;
        if (expected == model.end()) continue;
        EXPECT_EQ(table.Text("Row"), std::to_string(expected->row)) << code;
        EXPECT_EQ(table.RecNo(), static_cast<std::size_t>(expected - model.begin()) + 1) << code;
    }
}

// Many edits among few values, so that records leave and join values again and again (the index
// takes entries out and closes the gaps they leave): every value's first record is still the one a
// scan finds, after every few edits.
TEST(ParadoxLocate, StaysRightThroughManyEditsAmongFewValues) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "E", kFields);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "E");
    std::mt19937 random(5);
    const auto code_of = [](std::uint64_t n) { return "E" + std::to_string(n % 40); };
    std::vector<std::string> model;
    for (int row = 0; row < 300; ++row) {
        model.push_back(code_of(random()));
        Add(table, false, model.back(), "", row);
    }
    ASSERT_TRUE(table.Locate("材料编号"_cp, model.front()));  // the index exists from here on
    for (int edit = 0; edit < 3000; ++edit) {
        const std::size_t position = random() % model.size();
        table.First();
        for (std::size_t i = 0; i < position; ++i) table.Next();
        table.Edit();
        model[position] = code_of(random());
        table.SetText("材料编号"_cp, model[position]);
        table.Post();
        if (edit % 100 != 99) continue;
        for (unsigned value = 0; value < 40; ++value) {
            const std::string code = code_of(value);
            const auto expected = std::find(model.begin(), model.end(), code);
            ASSERT_EQ(table.Locate("材料编号"_cp, code), expected != model.end()) << code << " after edit " << edit;
            if (expected != model.end()) {
                ASSERT_EQ(table.RecNo(), static_cast<std::size_t>(expected - model.begin()) + 1)
                    << code << " after edit " << edit;
            }
        }
    }
}

}  // namespace
}  // namespace p2q
