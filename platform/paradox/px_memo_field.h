#pragma once
// Memo and blob fields in a record: a leader holding the value's first bytes (field size - 10),
// then the pointer into the .MB (offset | index byte), the value's length and its modification
// number. A value that fits the leader is kept in the record alone, with pointer 0.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/paradox/px_memo_file.h"
#include "platform/paradox/px_types.h"

namespace p2q::px {

struct BlobRef {
    std::uint32_t pointer = 0;  // 0: the value is in the leader
    std::uint32_t length = 0;
};

BlobRef BlobRefOf(const ParadoxField& field, const unsigned char* field_bytes);

// The value of a memo or blob field (graphics without the 8 bytes that precede their data).
// `memo` is null when the table has no .MB. Fails with Error(Format) naming `table` and `where`
// when the value cannot be where the record says; `where` is asked for only then.
std::string ReadBlob(const ParadoxField& field, const unsigned char* field_bytes, const MemoFile* memo,
                     const std::string& table, const std::function<std::string()>& where);

// Writes the field's bytes for `value`: in the leader when it fits, else stored in `memo` as the
// database engine places it (type 3 up to 2 KB, type 2 beyond). An empty value is NULL.
void WriteBlob(const ParadoxField& field, std::string_view value, MemoFile& memo, unsigned char* field_bytes);

}  // namespace p2q::px
