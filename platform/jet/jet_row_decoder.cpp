/*
 * Decodes one stored row in two passes. CrackRow finds each column's bytes, working from both ends
 * of the row: the column count stands at the front, the null mask and the offset table at the
 * back. DecodeField then turns each field into a value by its column's type. A field only views
 * the row, so the row's bytes must stay in place while fields are in use. A RowDecoder carries its
 * buffers from row to row, and each Decode overwrites what the last one left.
 */
#include "platform/jet/jet_row_decoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/jet/jet_format.h"
#include "platform/jet/jet_long_value.h"
#include "platform/jet/jet_text.h"

namespace p2q::jet {
namespace {

const unsigned char* U(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }


// The first three groups are read as numbers, the last eight bytes are printed in stored order.
// The text takes 38 characters and a terminator, which fits the buffer.
void AppendGuid(std::string& out, const unsigned char* g) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Get32(g), Get16(g + 4),
                  Get16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    out += buffer;
}

// Sign byte, then the 128-bit magnitude as four 32-bit words, most significant first.
double DecimalValue(const unsigned char* d, unsigned scale) {
    long double magnitude = 0;
    // Each step moves what is gathered so far up by 32 bits: the words 0, 0, 1, 5 give 4294967296
    // + 5 = 4294967301.
    for (int word = 0; word < 4; ++word) magnitude = magnitude * 4294967296.0L + Get32(d + 1 + 4 * word);
    const long double value = magnitude / std::pow(10.0L, static_cast<long double>(scale));
    // A magnitude of 12345 with scale 2 gives 123.45, or -123.45 when the sign byte's top bit is
    // set.
    return static_cast<double>((d[0] & 0x80) ? -value : value);
}

}  // namespace

void CrackRow(const JetFile& file, const TableDef& def, std::string_view row, std::vector<Field>& fields,
              const RowWhere& where) {
    // Every field starts as null and empty, so nothing of the previous row stays behind.
    fields.assign(def.columns.size(), Field{});
    if (row.size() < 3) file.Fail(where.Text() + ": row of " + std::to_string(row.size()) + " bytes is too short");
    const unsigned char* p = U(row);
    const std::size_t end = row.size();
    const std::size_t rowColumns = Get16(p);
    // One bit per column, rounded up to whole bytes: 9 columns take 2.
    const std::size_t maskSize = (rowColumns + 7) / 8;
    if (2 + maskSize > end) file.Fail(where.Text() + ": row claims " + std::to_string(rowColumns) + " columns in " + std::to_string(end) + " bytes");
    const unsigned char* mask = p + end - maskSize;
    std::size_t rowVarColumns = 0;
    const unsigned char* offsets = nullptr;  // entry i sits at offsets - 2 * i
    if (def.varColumnCount > 0) {
        if (2 + maskSize + 2 > end) file.Fail(where.Text() + ": row has no room for its variable column count");
        rowVarColumns = Get16(p + end - maskSize - 2);
        // The 4 bytes are the two counts. The table has one entry more than there are variable
        // columns, for the end of the last one: 3 columns and a 1-byte mask need 4 + 1 + 8 = 13
        // bytes.
        if (4 + maskSize + 2 * (rowVarColumns + 1) > end) {
            file.Fail(where.Text() + ": row claims " + std::to_string(rowVarColumns) + " variable columns in " +
                      std::to_string(end) + " bytes");
        }
        offsets = p + end - maskSize - 4;
    }
    // A row may hold fewer columns than the definition. With 5 columns, 2 of them variable, only
    // the first 3 fixed columns in number order are looked up. The test keeps the unsigned
    // subtraction from wrapping.
    const std::size_t rowFixedColumns = rowColumns >= rowVarColumns ? rowColumns - rowVarColumns : 0;
    std::size_t fixedFound = 0;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const JetColumn& column = def.columns[i];
        Field& field = fields[i];
        const std::size_t byte = column.number / 8u;
        // A set bit means not null: column 10 is bit 2 of byte 1. A column beyond the mask counts
        // as null.
        field.null = byte >= maskSize || (mask[byte] & (1u << (column.number % 8))) == 0;
        if (column.fixed && fixedFound < rowFixedColumns) {
            ++fixedFound;
            // Fixed offsets count from the end of the 2-byte column count.
            const std::size_t start = 2u + column.fixedOffset;
            if (start + column.size > end) file.Fail(where.Text() + ": column \"" + column.name + "\" lies outside the row");
            field.bytes = row.substr(start, column.size);
        } else if (!column.fixed && column.varIndex < rowVarColumns) {
            // A column ends where the next begins, and the entry after the last column holds the
            // end of the data. As varIndex is below rowVarColumns, both entries lie in the table
            // checked above.
            const std::size_t start = Get16(offsets - 2 * column.varIndex);
            const std::size_t stop = Get16(offsets - 2 * (column.varIndex + 1u));
            if (start > stop || stop > end) {
                file.Fail(where.Text() + ": column \"" + column.name + "\" has offsets " + std::to_string(start) + " to " +
                          std::to_string(stop) + " outside the row of " + std::to_string(end) + " bytes");
            }
            field.bytes = row.substr(start, stop - start);
        } else if (column.type != JetType::Boolean) {
            // The row has no place for this column, so it is null whatever the mask says. A
            // Boolean keeps its mask bit, which is its value.
            field.null = true;
        }
    }
}

RowDecoder::RowDecoder(const JetFile& file, const TableDef& def)
    : file_(file), def_(def), values_(def.columns.size()), text_(def.columns.size()) {
    // Types are set once here, as DecodeField leaves them alone. The file and the definition are
    // held by reference and must outlive the decoder.
    for (std::size_t i = 0; i < def.columns.size(); ++i) values_[i].type = def.columns[i].type;
}

const std::vector<JetValue>& RowDecoder::Decode(std::string_view row, const RowWhere& where) {
    CrackRow(file_, def_, row, fields_, where);
    for (std::size_t i = 0; i < fields_.size(); ++i) DecodeField(i, where);
    return values_;
}

// Sets the kind and the members that go with it. Other members may still hold an earlier row's
// data, so the kind has to be looked at first.
void RowDecoder::DecodeField(std::size_t index, const RowWhere& where) {
    const JetColumn& column = def_.columns[index];
    const Field& field = fields_[index];
    JetValue& value = values_[index];
    value.single = false;
    // A Boolean has no bytes of its own: the mask bit is the value. This must come before the null
    // test, or false would turn into Null.
    if (column.type == JetType::Boolean) {
        value.kind = JetValueKind::Integer;
        value.integer = field.null ? 0 : 1;
        return;
    }
    if (field.null) {
        value.kind = JetValueKind::Null;
        return;
    }
    const std::size_t width = JetFixedWidth(column.type);
    // The numeric cases below read from p without looking at the length, so a short field has to
    // fail here.
    if (width != 0 && field.bytes.size() < width) {
        file_.Fail(where.Text() + ": column \"" + column.name + "\" holds " + std::to_string(field.bytes.size()) +
                   " bytes, its type needs " + std::to_string(width));
    }
    const unsigned char* p = U(field.bytes);
    std::string& text = text_[index];
    switch (column.type) {
    case JetType::Byte:
        value.kind = JetValueKind::Integer;
        value.integer = p[0];
        return;
    case JetType::Integer:
        value.kind = JetValueKind::Integer;
        // The cast brings back the sign: 0xFFFF becomes -1.
        value.integer = static_cast<std::int16_t>(Get16(p));
        return;
    case JetType::Long:
        value.kind = JetValueKind::Integer;
        value.integer = static_cast<std::int32_t>(Get32(p));
        return;
    case JetType::Currency:
        value.kind = JetValueKind::Floating;
        // Stored as a count of ten-thousandths: 12345 is 1.2345. The exact count stays in integer
        // beside the rounded floating value.
        value.integer = static_cast<std::int64_t>(Get64(p));
        value.floating = static_cast<double>(value.integer) / 10000.0;
        return;
    case JetType::Single: {
        float f;
        // Copied rather than read through a cast pointer, as a field can start at any address.
        std::memcpy(&f, p, 4);
        value.kind = JetValueKind::Floating;
        value.floating = f;
        value.single = true;
        return;
    }
    case JetType::Double:
    case JetType::DateTime:
        value.kind = JetValueKind::Floating;
        std::memcpy(&value.floating, p, 8);
        return;
    case JetType::Decimal:
        value.kind = JetValueKind::Floating;
        value.floating = DecimalValue(p, column.scale);
        return;
    case JetType::Guid:
        text.clear();
        AppendGuid(text, p);
        value.kind = JetValueKind::Text;
        value.bytes = text;
        return;
    case JetType::Text:
        text.clear();
        AppendCp936FromStored(text, field.bytes);
        value.kind = JetValueKind::Text;
        value.bytes = text;
        return;
    case JetType::Memo:
        // The whole value is gathered first, so the text conversion sees it in one piece. An Ole
        // value needs no conversion and goes straight into the column's buffer.
        longValue_.clear();
        AppendLongValue(file_, field.bytes, longValue_, RowWhere{where.table, where.page, where.slot, &column.name},
                        &longValueRows_);
        text.clear();
        AppendCp936FromStored(text, longValue_);
        value.kind = JetValueKind::Text;
        value.bytes = text;
        return;
    case JetType::Ole:
        text.clear();
        AppendLongValue(file_, field.bytes, text, RowWhere{where.table, where.page, where.slot, &column.name},
                        &longValueRows_);
        value.kind = JetValueKind::Bytes;
        value.bytes = text;
        return;
    default:
        value.kind = JetValueKind::Bytes;
        value.bytes = field.bytes;
        return;
    }
}

}  // namespace p2q::jet
