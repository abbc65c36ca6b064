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

void MakeFormulaText(SourceQuery& detail, std::string& text) {
    static const std::string floorMark = "层"_cp;
    text.clear();
    if (detail.RecordCount() == 0) return;
    const std::size_t quantity = detail.Column("XL");
    const std::size_t floor = detail.Column("LCH");
    std::string quantityText;
    for (detail.First(); !detail.Eof(); detail.Next()) {
        quantityText.clear();
        detail.AppendFieldText(quantity, quantityText);
        detail.AppendFieldText(floor, text);
        text += floorMark;
        text += kMaterialSeparator;
        text += quantityText;
        text += kMaterialSeparator;
        text += quantityText;
        text += "\r\n";
    }
    detail.First();
}

void TakeFormulaText(SourceQuery& detail, std::string& made, std::string& text) {
    text.swap(made);
    for (detail.First(); !detail.Eof(); detail.Next()) {
    }
}

std::string QuantityText(std::string_view xlTotal, double factor) {
    if (Trim(xlTotal).empty()) return std::string();
    const auto value = ParseDecimal(xlTotal);
    if (!value) throw Error(ErrorKind::Invalid, "工程量不是数字："_cp + std::string(xlTotal));
    return FormatGeneral(*value / factor);
}

}  // namespace p2q
