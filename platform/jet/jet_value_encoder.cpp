/*
 * Converts values into the bytes a Jet column stores and assembles a new row from them.
 * EncodeNewRow drives the work: it sizes the fixed area, the null mask and the variable entries
 * from the column definitions, then encodes the values column by column. Memo and OLE data is held
 * back until the size of the rest of the row is known, because that decides whether it may stay in
 * the row. Unsuitable values raise Invalid and oversized ones Refused, with the table named in the
 * message.
 */
#include "platform/jet/jet_value_encoder.h"

#include <cmath>
#include <cstring>

#include "platform/error.h"
#include "platform/jet/jet_format.h"
#include "platform/jet/jet_text.h"
#include "platform/text/number_format.h"

namespace p2q::jet {
namespace {

[[noreturn]] void Invalid(const std::string& table, const JetColumn& column, const std::string& what) {
    throw Error(ErrorKind::Invalid, "table \"" + table + "\" column \"" + column.name + "\": " + what);
}

// Text is parsed as a decimal number, so "12.5" suits a numeric column. Null and Bytes values end
// in the default case and are rejected.
double NumberOf(const JetValue& value, const JetColumn& column, const std::string& table) {
    switch (value.kind) {
    case JetValueKind::Integer: return static_cast<double>(value.integer);
    case JetValueKind::Floating: return value.floating;
    case JetValueKind::Text:
        if (auto number = ParseDecimal(value.bytes)) return *number;
        Invalid(table, column, "\"" + std::string(value.bytes) + "\" is not a number");
    default: Invalid(table, column, "the value is not a number");
    }
}

// Integer values bypass the double conversion, which would lose precision beyond 53 bits. Other
// values are rounded half away from zero before the range check: for a Byte column 255.4 becomes
// 255 and passes, while 255.5 becomes 256 and is refused.
std::int64_t IntegerOf(const JetValue& value, const JetColumn& column, const std::string& table, std::int64_t low,
                       std::int64_t high) {
    const double number = value.kind == JetValueKind::Integer ? 0 : NumberOf(value, column, table);
    const std::int64_t result = value.kind == JetValueKind::Integer ? value.integer : std::llround(number);
    if (result < low || result > high) Invalid(table, column, std::to_string(result) + " is out of the column's range");
    return result;
}

// The caller must provide room for the column's full width at out. Negative numbers are stored as
// two's complement, so -1 in a Long column becomes 0xFFFFFFFF.
void EncodeFixed(const JetColumn& column, const JetValue& value, unsigned char* out, const std::string& table) {
    switch (column.type) {
    case JetType::Byte: out[0] = static_cast<unsigned char>(IntegerOf(value, column, table, 0, 255)); return;
    case JetType::Integer: Put16(out, static_cast<std::uint32_t>(IntegerOf(value, column, table, -32768, 32767))); return;
    case JetType::Long:
        Put32(out, static_cast<std::uint32_t>(IntegerOf(value, column, table, INT32_MIN, INT32_MAX)));
        return;
    case JetType::Currency: {
        // Currency is a whole count of ten-thousandths: Integer 12 is stored as 120000 and
        // Floating 1.5 as 15000.
        const std::int64_t scaled = value.kind == JetValueKind::Integer ? value.integer * 10000
                                                                        : std::llround(NumberOf(value, column, table) * 10000.0);
        Put64(out, static_cast<std::uint64_t>(scaled));
        return;
    }
    case JetType::Single: {
        const auto f = static_cast<float>(NumberOf(value, column, table));
        std::memcpy(out, &f, 4);
        return;
    }
    case JetType::Double:
    case JetType::DateTime: {
        const double d = NumberOf(value, column, table);
        std::memcpy(out, &d, 8);
        return;
    }
    case JetType::Guid:
    case JetType::Binary:
        // A fixed field records no length of its own, so a shorter value is refused instead of
        // being padded.
        if (value.bytes.size() != column.size) Invalid(table, column, "needs exactly " + std::to_string(column.size) + " bytes");
        std::memcpy(out, value.bytes.data(), column.size);
        return;
    default: Invalid(table, column, "values of type " + std::string(JetTypeName(column.type)) + " cannot be written");
    }
}

// Numbers given for a text column are stored as their rendered text, so Integer 12 becomes "12".
std::string TextOf(const JetValue& value) {
    if (value.kind == JetValueKind::Text || value.kind == JetValueKind::Bytes) return std::string(value.bytes);
    return JetValueText(value);
}

}  // namespace

std::string EncodeText(const JetColumn& column, std::string_view cp936, const std::string& table) {
    // Length is measured in UTF-16 units, not code page bytes, and before compression, so a text
    // that compresses well gains no extra room.
    const std::size_t length = Utf16Length(cp936);
    if (length > column.TextLength()) {
        throw Error(ErrorKind::Refused, "table \"" + table + "\" column \"" + column.name + "\": a text of " +
                                            std::to_string(length) + " characters is longer than the column's " +
                                            std::to_string(column.TextLength()));
    }
    return StoredFromCp936(cp936, column.compressedUnicode);
}

// Memo accepts numbers too, through TextOf; for OLE the value's bytes are taken without
// conversion.
std::string LongValueData(const JetColumn& column, const JetValue& value) {
    if (column.type == JetType::Memo) return StoredFromCp936(TextOf(value), column.compressedUnicode);
    return std::string(value.bytes);
}

RowParts EncodeNewRow(const std::vector<JetColumn>& columns, std::uint16_t varColumnCount,
                      std::span<const JetValue> values, LongValueWriter& longValues, const std::string& table) {
    std::vector<std::pair<std::size_t, std::string>> longData;  // (column, data) stored once the row size is known
    RowParts parts;
    parts.hasVarTable = varColumnCount > 0;
    std::uint16_t maxNumber = 0;
    std::size_t fixedSize = 0;
    // Sizes come from the highest column number and the furthest fixed end, not from the number of
    // columns, so gaps in the numbering are covered. Columns numbered 0, 1 and 8 give a count of 9
    // and a two-byte null mask.
    for (const JetColumn& column : columns) {
        maxNumber = std::max<std::uint16_t>(maxNumber, static_cast<std::uint16_t>(column.number + 1));
        if (column.fixed) fixedSize = std::max<std::size_t>(fixedSize, column.fixedOffset + column.size);
    }
    parts.columnCount = maxNumber;
    parts.fixed.assign(fixedSize, '\0');
    parts.var.resize(varColumnCount);
    parts.nullMask.assign((maxNumber + 7u) / 8u, '\0');
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const JetColumn& column = columns[i];
        // Columns beyond the end of the given values are treated as null.
        const JetValue& value = i < values.size() ? values[i] : JetValue{};
        // A Boolean has no bytes in the row: its null mask bit is the value itself. Null and false
        // are therefore stored alike.
        if (column.type == JetType::Boolean) {
            parts.SetNotNull(column.number, value.kind == JetValueKind::Integer ? value.integer != 0
                                                                                : !value.IsNull() && NumberOf(value, column, table) != 0);
            continue;
        }
        // The mask bit stays clear, the fixed bytes stay zero and a variable entry stays empty.
        if (value.IsNull()) continue;
        parts.SetNotNull(column.number, true);
        if (column.fixed) {
            EncodeFixed(column, value, reinterpret_cast<unsigned char*>(parts.fixed.data()) + column.fixedOffset, table);
        } else if (column.type == JetType::Text) {
            parts.var[column.varIndex] = EncodeText(column, TextOf(value), table);
        } else if (column.type == JetType::Memo || column.type == JetType::Ole) {
            longData.emplace_back(i, LongValueData(column, value));
        } else {
            // Variable bytes may be shorter than the column, unlike the fixed case in EncodeFixed.
            if (value.bytes.size() > column.size) Invalid(table, column, "the value is longer than the column");
            parts.var[column.varIndex] = std::string(value.bytes);
        }
    }
    // The joined size so far lacks the long values. Each adds its header, plus its data if short
    // enough to be inline. The answer then holds for the whole row: if the sum is too large,
    // inline storage is disallowed for the short ones as well.
    std::size_t size = JoinRow(parts).size();
    for (const auto& [index, data] : longData) {
        size += kLongValueHeaderSize + (data.size() <= kInlineLongValueLimit ? data.size() : 0);
    }
    const bool allowInline = size <= kMaxRowSize;
    // Storing starts after the loop above has accepted the columns, so a value rejected there
    // leaves no long value behind for this row.
    for (const auto& [index, data] : longData) {
        parts.var[columns[index].varIndex] = longValues.Store(data, allowInline);
    }
    // Even with long data moved out, the fixed and short variable columns can together exceed a
    // page.
    if (JoinRow(parts).size() > kMaxRowSize) {
        throw Error(ErrorKind::Refused, "table \"" + table + "\": a row of " + std::to_string(JoinRow(parts).size()) +
                                            " bytes does not fit a page");
    }
    return parts;
}

// A default-constructed value counts as null; EncodeNewRow relies on the same for missing values.
JetValue JetNull() { return JetValue{}; }
// The kind and the number are set here and the type is left at its default; the target column
// decides the encoding.
JetValue JetInteger(std::int64_t value) {
    JetValue v;
    v.kind = JetValueKind::Integer;
    v.integer = value;
    return v;
}
JetValue JetNumber(double value) {
    JetValue v;
    v.kind = JetValueKind::Floating;
    v.floating = value;
    return v;
}
JetValue JetText(std::string_view text) {
    JetValue v;
    v.kind = JetValueKind::Text;
    v.bytes = text;
    return v;
}

}  // namespace p2q::jet
