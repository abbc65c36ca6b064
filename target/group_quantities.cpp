#include "target/group_quantities.h"

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "platform/text/number_format.h"
#include "platform/text/text.h"

namespace p2q {

void CollectFormulaLines(SourceQuery& detail, TextList& lines) {
    static const std::string floorMark = "层"_cp;
    lines.Clear();
    for (detail.First(); !detail.Eof(); detail.Next()) {
        const std::string quantity = detail.FieldByName("XL");
        std::string line = detail.FieldByName("LCH");
        line += floorMark;
        line += kMaterialSeparator;
        line += quantity;
        line += kMaterialSeparator;
        line += quantity;
        lines.Add(std::move(line));
    }
}

std::string QuantityText(std::string_view xlTotal, double factor) {
    if (Trim(xlTotal).empty()) return std::string();
    const auto value = ParseDecimal(xlTotal);
    if (!value) throw Error(ErrorKind::Invalid, "工程量不是数字："_cp + std::string(xlTotal));
    return FormatGeneral(*value / factor);
}

}  // namespace p2q
