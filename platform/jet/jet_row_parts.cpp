#include "platform/jet/jet_row_parts.h"

#include "platform/jet/jet_format.h"

namespace p2q::jet {

bool RowParts::NotNull(std::uint16_t number) const {
    return number / 8u < nullMask.size() && (static_cast<unsigned char>(nullMask[number / 8u]) & (1u << (number % 8))) != 0;
}

void RowParts::SetNotNull(std::uint16_t number, bool notNull) {
    if (number / 8u >= nullMask.size()) nullMask.resize(number / 8u + 1, '\0');
    auto byte = static_cast<unsigned char>(nullMask[number / 8u]);
    const auto bit = static_cast<unsigned char>(1u << (number % 8));
    nullMask[number / 8u] = static_cast<char>(notNull ? (byte | bit) : (byte & ~bit));
}

RowParts SplitRow(const JetFile& file, std::string_view row, bool tableHasVarColumns, const RowWhere& where) {
    const auto* p = reinterpret_cast<const unsigned char*>(row.data());
    const std::size_t end = row.size();
    RowParts parts;
    parts.hasVarTable = tableHasVarColumns;
    if (end < 3) file.Fail(where.Text() + ": row is too short");
    parts.columnCount = Get16(p);
    const std::size_t maskSize = (parts.columnCount + 7u) / 8u;
    if (2 + maskSize > end) file.Fail(where.Text() + ": row's null mask does not fit");
    parts.nullMask = std::string(row.substr(end - maskSize));
    if (!tableHasVarColumns) {
        parts.fixed = std::string(row.substr(2, end - maskSize - 2));
        return parts;
    }
    if (4 + maskSize > end) file.Fail(where.Text() + ": row has no variable column count");
    const std::size_t varCount = Get16(p + end - maskSize - 2);
    if (4 + maskSize + 2 * (varCount + 1) > end) file.Fail(where.Text() + ": row's offset table does not fit");
    const unsigned char* offsets = p + end - maskSize - 4;
    const std::size_t tableStart = end - maskSize - 4 - 2 * varCount;
    std::size_t previous = Get16(offsets);
    if (previous < 2 || previous > tableStart) file.Fail(where.Text() + ": row's variable data starts outside it");
    parts.fixed = std::string(row.substr(2, previous - 2));
    for (std::size_t i = 0; i < varCount; ++i) {
        const std::size_t next = Get16(offsets - 2 * (i + 1));
        if (next < previous || next > tableStart) file.Fail(where.Text() + ": row's variable offsets are out of order");
        parts.var.emplace_back(row.substr(previous, next - previous));
        previous = next;
    }
    return parts;
}

std::string JoinRow(const RowParts& parts) {
    std::string row;
    auto put16 = [&row](std::size_t v) {
        row += static_cast<char>(v & 0xFF);
        row += static_cast<char>((v >> 8) & 0xFF);
    };
    put16(parts.columnCount);
    row += parts.fixed;
    if (parts.hasVarTable) {
        std::vector<std::size_t> offsets;
        for (const std::string& value : parts.var) {
            offsets.push_back(row.size());
            row += value;
        }
        put16(row.size());  // end of the variable data
        for (std::size_t i = offsets.size(); i > 0; --i) put16(offsets[i - 1]);
        put16(parts.var.size());
    }
    std::string mask = parts.nullMask;
    mask.resize((parts.columnCount + 7u) / 8u, '\0');
    row += mask;
    return row;
}

}  // namespace p2q::jet
