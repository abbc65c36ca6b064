#include "platform/jet/jet_row_parts.h"

#include "platform/jet/jet_format.h"

namespace p2q::jet {

bool RowParts::NotNull(std::uint16_t number) const {
    return number / 8u < null_mask.size() && (static_cast<unsigned char>(null_mask[number / 8u]) & (1u << (number % 8))) != 0;
}

void RowParts::SetNotNull(std::uint16_t number, bool not_null) {
    if (number / 8u >= null_mask.size()) null_mask.resize(number / 8u + 1, '\0');
    auto byte = static_cast<unsigned char>(null_mask[number / 8u]);
    const auto bit = static_cast<unsigned char>(1u << (number % 8));
    null_mask[number / 8u] = static_cast<char>(not_null ? (byte | bit) : (byte & ~bit));
}

RowParts SplitRow(const JetFile& file, std::string_view row, bool table_has_var_columns, const RowWhere& where) {
    const auto* p = reinterpret_cast<const unsigned char*>(row.data());
    const std::size_t end = row.size();
    RowParts parts;
    parts.has_var_table = table_has_var_columns;
    if (end < 3) file.Fail(where.Text() + ": row is too short");
    parts.column_count = Get16(p);
    const std::size_t mask_size = (parts.column_count + 7u) / 8u;
    if (2 + mask_size > end) file.Fail(where.Text() + ": row's null mask does not fit");
    parts.null_mask = std::string(row.substr(end - mask_size));
    if (!table_has_var_columns) {
        parts.fixed = std::string(row.substr(2, end - mask_size - 2));
        return parts;
    }
    if (4 + mask_size > end) file.Fail(where.Text() + ": row has no variable column count");
    const std::size_t var_count = Get16(p + end - mask_size - 2);
    if (4 + mask_size + 2 * (var_count + 1) > end) file.Fail(where.Text() + ": row's offset table does not fit");
    const unsigned char* offsets = p + end - mask_size - 4;
    const std::size_t table_start = end - mask_size - 4 - 2 * var_count;
    std::size_t previous = Get16(offsets);
    if (previous < 2 || previous > table_start) file.Fail(where.Text() + ": row's variable data starts outside it");
    parts.fixed = std::string(row.substr(2, previous - 2));
    for (std::size_t i = 0; i < var_count; ++i) {
        const std::size_t next = Get16(offsets - 2 * (i + 1));
        if (next < previous || next > table_start) file.Fail(where.Text() + ": row's variable offsets are out of order");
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
    put16(parts.column_count);
    row += parts.fixed;
    if (parts.has_var_table) {
        std::vector<std::size_t> offsets;
        for (const std::string& value : parts.var) {
            offsets.push_back(row.size());
            row += value;
        }
        put16(row.size());  // end of the variable data
        for (std::size_t i = offsets.size(); i > 0; --i) put16(offsets[i - 1]);
        put16(parts.var.size());
    }
    std::string mask = parts.null_mask;
    mask.resize((parts.column_count + 7u) / 8u, '\0');
    row += mask;
    return row;
}

}  // namespace p2q::jet
