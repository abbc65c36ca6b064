/*
 * Builds a small source database for tests from a layout: up to two tables, QDGCLJK and DEGCLJK,
 * whose optional columns and column types follow the layout's flags. For each row a fresh
 * RowValues collects the cells in column order, then hands them to the JetWriter. Cells are
 * matched to columns by position, so a column added to a table's shape needs its value added at
 * the same place in the row loop. The path is first used at the final Save.
 */
#include "tests/support/source_builder.h"

#include <deque>

#include "platform/jet/jet_writer.h"
#include "platform/text/codepage.h"
#include "platform/text/number_format.h"

namespace p2q::test {
namespace {

// Keeps the texts that the values view alive until the row is added.
class RowValues {
public:
    void Add(const Text& text, JetType type = JetType::Text) {
        JetValue value;
        value.type = type;
        if (text) {
            value.kind = JetValueKind::Text;
            // A deque keeps its elements in place as it grows. In a vector, a reallocation would
            // move short strings and leave the earlier views dangling.
            value.bytes = texts_.emplace_back(*text);
        }
        // Without a text the value keeps its type but gets no kind, which makes it a null. An
        // empty string is still a text, so "" and nullopt give different cells.
        values_.push_back(value);
    }
    // The flag must be the one that chose the type of column XL, or the value would not match its
    // column. A missing number is null in both forms.
    void AddQuantity(const std::optional<double>& number, bool asText) {
        if (!asText) return AddNumber(number);
        Add(number ? std::optional<std::string>(FormatGeneral(*number)) : std::nullopt);
    }
    // Just one of the two inputs is used: with numeric set, the text is ignored even if the number
    // is missing, and the cell is then null.
    void AddFloor(const Text& text, const std::optional<double>& number, bool numeric) {
        if (numeric) return AddNumber(number);
        Add(text);
    }
    void AddNumber(const std::optional<double>& number) {
        JetValue value;
        value.type = JetType::Double;
        if (number) {
            value.kind = JetValueKind::Floating;
            value.floating = *number;
        }
        values_.push_back(value);
    }
    void AddLong(long number) {
        JetValue value;
        value.type = JetType::Long;
        value.kind = JetValueKind::Integer;
        value.integer = number;
        values_.push_back(value);
    }
    const std::vector<JetValue>& Values() const { return values_; }

private:
    std::deque<std::string> texts_;
    std::vector<JetValue> values_;
};

// Changes the ASCII letters of column names, so "DEHuansuan" becomes "DEHUANSUAN". The table name
// stays as it is, and rows need no change because their values go by position.
void Capitalize(JetTableShape& table) {
    for (auto& column : table.columns) {
        for (char& c : column.name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

}  // namespace

void WriteSourceFile(const std::filesystem::path& path, const SourceFileLayout& layout) {
    JetWriter writer;
    const JetColumnShape quantity = layout.textQuantities ? JetColumnShape{"XL", JetType::Text, 30} : JetColumnShape{"XL", JetType::Double};
    const JetColumnShape floor = layout.numericFloors ? JetColumnShape{"LCH", JetType::Double} : JetColumnShape{"LCH", JetType::Text, 20};
    if (layout.withBillTable) {
        JetTableShape bill{"QDGCLJK",
                          {{"id", JetType::Long},
                           {"QDH", JetType::Text, 50},
                           {"DEH", JetType::Text, 50},
                           {"MC", JetType::Text, 255},
                           {"SM", JetType::Memo},
                           {"DEHuansuan", JetType::Text, 50},
                           quantity,
                           floor}};
        // The optional column comes last, as its value does in the row loop below.
        if (layout.withCodeColumn) bill.columns.push_back({"编号"_cp, JetType::Text, 50});
        if (layout.upperCaseNames) Capitalize(bill);
        writer.AddTable(bill);
        for (const auto& row : layout.bills) {
            RowValues values;
            values.AddLong(row.id);
            values.Add(row.qdh);
            values.Add(row.deh);
            values.Add(row.mc);
            values.Add(row.sm, JetType::Memo);
            values.Add(row.conversion);
            values.AddQuantity(row.xl, layout.textQuantities);
            values.AddFloor(row.lch, row.lchNumber, layout.numericFloors);
            if (layout.withCodeColumn) values.Add(row.code);
            writer.AddRow("QDGCLJK", values.Values());
        }
    }
    if (layout.withQuotaTable) {
        JetTableShape quota{"DEGCLJK",
                           {{"id", JetType::Long},
                            {"DEH", JetType::Text, 50},
                            {"MC", JetType::Text, 255},
                            {"DEHuansuan", JetType::Text, 50},
                            quantity,
                            floor}};
        // The length is set by the layout so that a test can make the column too short, such as 4
        // for a key of six characters.
        if (layout.withMarkColumn) quota.columns.push_back({"Mark", JetType::Text, static_cast<std::uint16_t>(layout.markLength)});
        if (layout.upperCaseNames) Capitalize(quota);
        writer.AddTable(quota);
        for (const auto& row : layout.quotas) {
            RowValues values;
            values.AddLong(row.id);
            values.Add(row.deh);
            values.Add(row.mc);
            values.Add(row.conversion);
            values.AddQuantity(row.xl, layout.textQuantities);
            values.AddFloor(row.lch, row.lchNumber, layout.numericFloors);
            if (layout.withMarkColumn) values.Add(row.mark);
            writer.AddRow("DEGCLJK", values.Values());
        }
    }
    writer.Save(path);
}

}  // namespace p2q::test
