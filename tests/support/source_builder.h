#pragma once
// Builds small source files (.tdb) for tests: QDGCLJK and DEGCLJK with the columns the exporting
// software gives them, rows from plain structs. Texts are system texts (code page 936).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace p2q::test {

using Text = std::optional<std::string>;  // nullopt is a null value

struct BillSourceRow {
    int id = 0;
    Text qdh, deh, mc, sm, conversion;         // QDH, DEH, MC, SM, DEHuansuan
    std::optional<double> xl;
    Text lch;                                  // or lchNumber when the floor column is a number
    Text code;                                 // 编号
    std::optional<double> lchNumber;
};

struct QuotaSourceRow {
    int id = 0;
    Text deh, mc, conversion, mark;            // DEH, MC, DEHuansuan, Mark
    std::optional<double> xl;
    Text lch;
    std::optional<double> lchNumber;
};

// What a source file to build holds: its rows, and which tables and columns it has.
struct SourceFileLayout {
    std::vector<BillSourceRow> bills;
    std::vector<QuotaSourceRow> quotas;
    bool withBillTable = true;
    bool withQuotaTable = true;
    bool numericFloors = false;     // LCH as a Double column instead of text
    bool withCodeColumn = true;     // QDGCLJK.编号
    bool withMarkColumn = true;     // DEGCLJK.Mark
    int markLength = 50;            // characters DEGCLJK.Mark holds
    bool upperCaseNames = false;    // column names in capitals (ID, QDH, MARK, ...), as some files have
    bool textQuantities = false;    // XL as a text column instead of a number
};

// Writes the source file to `path`.
void WriteSourceFile(const std::filesystem::path& path, const SourceFileLayout& layout);

}  // namespace p2q::test
