#pragma once
// Decoding one stored row: where each column's bytes are (fixed area, variable area with its
// offset table at the row's end, null mask last) and what value they hold.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/jet/jet_file.h"
#include "platform/jet/jet_table_def.h"
#include "platform/jet/jet_types.h"

namespace p2q::jet {

// A column's stored bytes in one row.
struct Field {
    bool null = true;
    std::string_view bytes;
};

// Splits `row` into one field per column of `def` (same order). Fails with Error(Format) naming
// `where` when the row's counts, offset table or null mask do not fit in its bytes.
void CrackRow(const JetFile& file, const TableDef& def, std::string_view row, std::vector<Field>& fields,
              const RowWhere& where);

// Turns rows into typed values. Keeps one text buffer per column, reused from row to row, so a
// scan does not allocate per row once the buffers have grown.
class RowDecoder {
public:
    RowDecoder(const JetFile& file, const TableDef& def);
    // The values of `row`; valid until the next call. Fails like CrackRow, and when a long value
    // cannot be followed.
    const std::vector<JetValue>& Decode(std::string_view row, const RowWhere& where);
    // The fields of the last decoded row.
    const std::vector<Field>& Fields() const { return fields_; }

private:
    void DecodeField(std::size_t index, const RowWhere& where);

    const JetFile& file_;
    const TableDef& def_;
    std::vector<Field> fields_;
    std::vector<JetValue> values_;
    std::vector<std::string> text_;
    std::string longValue_;
    std::unordered_set<std::uint64_t> longValueRows_;  // every long-value row met in this scan
};

}  // namespace p2q::jet
