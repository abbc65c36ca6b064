/*
 * Takes stored rows apart and writes them again with changed columns. SplitRow copies a row into
 * RowParts, which a caller can change and JoinRow turns back into bytes; ReplaceVarColumn does the
 * same for one variable column straight from the old row. Both readers get the positions from
 * ReadLayout and have CheckVarOffsets confirm them before copying variable data. Offsets count
 * from the start of the row, so both writers work them out anew for the new sizes.
 */
#include "platform/jet/jet_row_parts.h"

#include <cstring>

#include "platform/jet/jet_format.h"

namespace p2q::jet {

// A number beyond the end of the mask reads as null.
bool RowParts::NotNull(std::uint16_t number) const {
    return number / 8u < nullMask.size() && (static_cast<unsigned char>(nullMask[number / 8u]) & (1u << (number % 8))) != 0;
}

// The mask grows with zero bytes, so the columns in between stay null. columnCount is not changed,
// and JoinRow cuts the mask to it: setting column 8 while the count is 8 is lost unless the count
// is raised too.
void RowParts::SetNotNull(std::uint16_t number, bool notNull) {
    if (number / 8u >= nullMask.size()) nullMask.resize(number / 8u + 1, '\0');
    auto byte = static_cast<unsigned char>(nullMask[number / 8u]);
    const auto bit = static_cast<unsigned char>(1u << (number % 8));
    nullMask[number / 8u] = static_cast<char>(notNull ? (byte | bit) : (byte & ~bit));
}

namespace {

// Where a stored row's parts lie, checked as far as the row's header and offset table go.
struct RowLayout {
    std::uint16_t columnCount = 0;
    std::size_t maskSize = 0;
    std::size_t varCount = 0;
    const unsigned char* offsets = nullptr;  // the first variable column's offset; the next ones lie below it
    std::size_t tableStart = 0;              // where the offset table begins

    // index may run up to varCount, whose entry is the end of the data. Not to be called for a
    // table without variable columns, where offsets is null.
    std::size_t Offset(std::size_t index) const { return Get16(offsets - 2 * index); }
};

RowLayout ReadLayout(const JetFile& file, std::string_view row, bool tableHasVarColumns, const RowWhere& where) {
    const auto* p = reinterpret_cast<const unsigned char*>(row.data());
    const std::size_t end = row.size();
    RowLayout layout;
    if (end < 3) file.Fail(where.Text() + ": row is too short");
    layout.columnCount = Get16(p);
    layout.maskSize = (layout.columnCount + 7u) / 8u;
    if (2 + layout.maskSize > end) file.Fail(where.Text() + ": row's null mask does not fit");
    if (!tableHasVarColumns) return layout;
    if (4 + layout.maskSize > end) file.Fail(where.Text() + ": row has no variable column count");
    layout.varCount = Get16(p + end - layout.maskSize - 2);
    if (4 + layout.maskSize + 2 * (layout.varCount + 1) > end) file.Fail(where.Text() + ": row's offset table does not fit");
    layout.offsets = p + end - layout.maskSize - 4;
    // In a row of 30 bytes with a 1-byte mask and 2 variable columns, the offsets lie at 25 and 23
    // and the end offset at 21, which is tableStart.
    layout.tableStart = end - layout.maskSize - 4 - 2 * layout.varCount;
    const std::size_t first = layout.Offset(0);
    // The first 2 bytes are the column count, so no data can start before them. Only the first
    // offset is checked here, the others in CheckVarOffsets.
    if (first < 2 || first > layout.tableStart) file.Fail(where.Text() + ": row's variable data starts outside it");
    return layout;
}

// Fails unless each variable column ends where the next begins, inside the row.
void CheckVarOffsets(const JetFile& file, const RowLayout& layout, const RowWhere& where) {
    std::size_t previous = layout.Offset(0);
    for (std::size_t i = 1; i <= layout.varCount; ++i) {
        const std::size_t next = layout.Offset(i);
        // Equal neighbours are allowed and mean an empty column. The callers subtract neighbouring
        // offsets as unsigned numbers, which would wrap if this order did not hold.
        if (next < previous || next > layout.tableStart) file.Fail(where.Text() + ": row's variable offsets are out of order");
        previous = next;
    }
}

// Low byte first. Only 16 bits are written, so counts and offsets must stay below 65536.
void Put16To(std::string& out, std::size_t v) {
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    out.append(bytes, 2);
}

}  // namespace

RowParts SplitRow(const JetFile& file, std::string_view row, bool tableHasVarColumns, const RowWhere& where) {
    const RowLayout layout = ReadLayout(file, row, tableHasVarColumns, where);
    RowParts parts;
    parts.hasVarTable = tableHasVarColumns;
    parts.columnCount = layout.columnCount;
    parts.nullMask = std::string(row.substr(row.size() - layout.maskSize));
    if (!tableHasVarColumns) {
        // Without an offset table, all between the column count and the mask is fixed area.
        parts.fixed = std::string(row.substr(2, row.size() - layout.maskSize - 2));
        return parts;
    }
    CheckVarOffsets(file, layout, where);
    parts.fixed = std::string(row.substr(2, layout.Offset(0) - 2));
    parts.var.reserve(layout.varCount);
    for (std::size_t i = 0; i < layout.varCount; ++i) {
        // Bytes between the end of the last column and the offset table are not kept, so JoinRow
        // puts the table right behind the data.
        parts.var.emplace_back(row.substr(layout.Offset(i), layout.Offset(i + 1) - layout.Offset(i)));
    }
    return parts;
}

bool ReplaceVarColumn(const JetFile& file, std::string_view row, std::uint16_t number, std::size_t varIndex,
                      std::string_view value, const RowWhere& where, std::string& out) {
    const RowLayout layout = ReadLayout(file, row, true, where);
    CheckVarOffsets(file, layout, where);
    // out is still untouched when this returns false.
    if (number >= layout.columnCount || varIndex >= layout.varCount) return false;
    const std::size_t from = layout.Offset(varIndex), to = layout.Offset(varIndex + 1);
    const std::size_t end = layout.Offset(layout.varCount);
    // The offsets as JoinRow lays them out: unchanged up to this column, moved by the change in
    // its size after it. Written in place: a large batch rewrites tens of thousands of rows.
    const auto moved = [&](std::size_t index) {
        const std::size_t offset = layout.Offset(index);
        // If column 1 lay from 10 to 14 and its new value has 9 bytes, column 2 moves from 14 to
        // 14 - 4 + 9 = 19.
        return index > varIndex ? offset - (to - from) + value.size() : offset;
    };
    const std::size_t dataEnd = from + value.size() + (end - to);
    // The varCount + 2 numbers are the offsets, the end offset and the variable count. row must
    // not view out, whose bytes are overwritten from here on.
    out.resize(dataEnd + 2 * (layout.varCount + 2) + layout.maskSize);
    char* at = out.data();
    const auto put16 = [&at](std::size_t v) {
        *at++ = static_cast<char>(v & 0xFF);
        *at++ = static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put = [&at](std::string_view bytes) {
        // An empty view may have a null pointer, which memcpy must not be given even for 0 bytes.
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
    };
    put16(layout.columnCount);
    put(row.substr(2, from - 2));  // the fixed area and the variable columns before this one
    put(value);
    put(row.substr(to, end - to));
    put16(dataEnd);
    // Written last column first, because readers step down from the mask and expect column 0
    // first.
    for (std::size_t i = layout.varCount; i > 0; --i) put16(moved(i - 1));
    put16(layout.varCount);
    const std::size_t maskAt = static_cast<std::size_t>(at - out.data());
    put(row.substr(row.size() - layout.maskSize));
    // number was checked against the column count, so its byte lies inside the copied mask.
    out[maskAt + number / 8u] = static_cast<char>(static_cast<unsigned char>(out[maskAt + number / 8u]) | (1u << (number % 8)));
    return true;
}

std::string JoinRow(const RowParts& parts) {
    std::string row;
    const auto put16 = [&row](std::size_t v) { Put16To(row, v); };
    put16(parts.columnCount);
    row += parts.fixed;
    if (parts.hasVarTable) {
        std::vector<std::size_t> offsets;
        for (const std::string& value : parts.var) {
            // Taken before the value is added. row already starts with the 2-byte count, so 8
            // bytes of fixed area make the first offset 10.
            offsets.push_back(row.size());
            row += value;
        }
        put16(row.size());  // end of the variable data
        for (std::size_t i = offsets.size(); i > 0; --i) put16(offsets[i - 1]);
        put16(parts.var.size());
    }
    std::string mask = parts.nullMask;
    // Cuts or pads the mask to the size columnCount calls for; columns added by padding are null.
    mask.resize((parts.columnCount + 7u) / 8u, '\0');
    row += mask;
    return row;
}

}  // namespace p2q::jet
