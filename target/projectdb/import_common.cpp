#include "target/projectdb/import_common.h"

#include <climits>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "platform/text/number_format.h"
#include "platform/text/text.h"
#include "target/names.h"
#include "target/projectdb/library_lookups.h"
#include "target/projectdb/mix_coding.h"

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

bool BuildQuotaMaterials(ProjectDatabases& databases, const std::string& table, int sort,
                         std::string_view conversion, QuotaLists& lists) {
    SqliteStatement readBack =
        databases.Project()->Prepare("select Sort,材料 from "_cp + table + " where Sort=?", {std::to_string(sort)});
    if (!readBack.Found()) return false;
    lists.working.SetText(readBack.TextByName(ProjectNames().materials));
    readBack.Finalize();
    FindProjectMixReplacements(databases, lists.working, lists.replacements, conversion);
    BuildProjectMaterialLines(databases, lists.working, lists.replacements, lists.materials, 1);
    return true;
}

std::string QuantityText(std::string_view xlTotal, double factor) {
    if (Trim(xlTotal).empty()) return std::string();
    const auto value = ParseDecimal(xlTotal);
    if (!value) throw Error(ErrorKind::Invalid, "工程量不是数字："_cp + std::string(xlTotal));
    return FormatGeneral(*value / factor);
}

namespace {

const std::string& Caption() {
    static const std::string caption = "正在导入,请稍候..."_cp;
    return caption;
}

int Clamp(long value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

void ImportProgress::Open(long maximum) {
    maximum_ = maximum;
    ui_.progress.ShowProgress(Caption(), "", 1, Clamp(maximum), 1, ProgressOpen);
    open_ = true;
}

void ImportProgress::Step(long position) {
    ui_.pump.ProcessMessages();
    ui_.progress.ShowProgress(Caption(), std::to_string(position), 1, Clamp(maximum_), Clamp(position), ProgressStep);
}

void ImportProgress::Close() {
    if (!open_) return;
    open_ = false;
    ui_.progress.ShowProgress(Caption(), "", 1, 1, Clamp(maximum_), ProgressClose);
}

}  // namespace p2q
