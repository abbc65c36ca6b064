#pragma once
// Turning values into the bytes a column stores, and new rows into their parts.

#include <span>
#include <string>
#include <vector>

#include "platform/jet/jet_long_value_writer.h"
#include "platform/jet/jet_row_parts.h"
#include "platform/jet/jet_types.h"

namespace p2q::jet {

// The stored bytes of a Text column's value (compressed where the column allows). Fails with
// Error(Refused) naming table and column when the text is longer than the column's size.
std::string EncodeText(const JetColumn& column, std::string_view cp936, const std::string& table);

// The stored bytes of a Memo (text, compressed) or OLE (bytes) value before it becomes a long value.
std::string LongValueData(const JetColumn& column, const JetValue& value);

// The parts of a new row with `values` in column order. Long values go inline when short and the
// row stays within a page, otherwise into long-value pages through `longValues`. Fails with
// Error(Invalid) when a value does not suit its column, Error(Refused) when it is too long.
RowParts EncodeNewRow(const std::vector<JetColumn>& columns, std::uint16_t varColumnCount,
                      std::span<const JetValue> values, LongValueWriter& longValues, const std::string& table);

// Convenience constructors for values given to the writer.
JetValue JetNull();
JetValue JetInteger(std::int64_t value);
JetValue JetNumber(double value);
// `text` (code page 936) must outlive the value's use.
JetValue JetText(std::string_view text);

}  // namespace p2q::jet
