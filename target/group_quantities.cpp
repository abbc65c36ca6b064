/*
 * Turns the detail rows of one source group into floor-by-floor formula text, and scales the
 * group's sum to a unit. A single walk over the rows serves both the list and the plain text.
 * MakeFormulaText and TakeFormulaText are a pair: the first builds the text and rewinds the query,
 * the second hands the text over and moves the query to its end.
 */
#include "target/group_quantities.h"

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "platform/text/number_format.h"
#include "platform/text/text.h"

namespace p2q {

namespace {

// Builds the formula line of every row of `detail` in `line`, from its first row, and calls
// `done(line)` after each; the query stands on its last row afterwards.
template <typename Done>
void WalkFormulaLines(SourceQuery& detail, std::string& line, Done done) {
    static const std::string floorMark = "层"_cp;
    detail.First();
    // Without rows, `done` is not called and no column is looked up.
    if (detail.Eof()) return;
    const std::size_t quantityColumn = detail.Column("XL");
    const std::size_t floorColumn = detail.Column("LCH");
    std::string quantity;
    for (; !detail.Eof(); detail.Next()) {
        quantity.clear();
        detail.AppendFieldText(quantityColumn, quantity);
        // Appends to whatever `line` holds, so `done` decides whether to clear it or let it grow.
        // Floor 3 with XL 12.5 gives 3层, 12.5 and 12.5 with separators between.
        detail.AppendFieldText(floorColumn, line);
        line += floorMark;
        line += kMaterialSeparator;
        line += quantity;
        line += kMaterialSeparator;
        line += quantity;
        done(line);
    }
}

}  // namespace

void CollectFormulaLines(SourceQuery& detail, TextList& lines) {
    lines.Clear();
    std::string line;
    WalkFormulaLines(detail, line, [&lines](std::string& built) {
        lines.Add(built);
        built.clear();
    });
}

void MakeFormulaText(SourceQuery& detail, std::string& text) {
    text.clear();
    WalkFormulaLines(detail, text, [](std::string& built) { built += "\r\n"; });
    // The import by bill reads fields of the first row before it takes the text.
    detail.First();
}

void TakeFormulaText(SourceQuery& detail, std::string& made, std::string& text) {
    text.swap(made);
    // Moves the cursor only. Fields read after this come from the last row, so a caller that wants
    // the first row's values must read them earlier.
    for (detail.First(); !detail.Eof(); detail.Next()) {
    }
}

std::string QuantityText(std::string_view xlTotal, double factor) {
    // A blank sum means no quantity, and is caught here because it would otherwise fail as not a
    // number.
    if (Trim(xlTotal).empty()) return std::string();
    const auto value = ParseDecimal(xlTotal);
    if (!value) throw Error(ErrorKind::Invalid, "工程量不是数字："_cp + std::string(xlTotal));
    // A sum of 250 with factor 100 gives 2.5. `factor` must not be zero; a factor of 1 still
    // reformats the number.
    return FormatGeneral(*value / factor);
}

}  // namespace p2q
