/*
 * Converts memo and blob values between a record's field bytes and plain strings. A field ends in
 * a pointer part that BlobRefOf decodes; ReadBlob then takes the value from the leader or from the
 * MemoFile, and WriteBlob makes the same choice when it lays the bytes out. The record's memory
 * belongs to the caller.
 */
#include "platform/paradox/px_memo_field.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/paradox/px_format.h"
#include "platform/paradox/px_messages.h"
#include "platform/text/codepage.h"

namespace p2q::px {

BlobRef BlobRefOf(const ParadoxField& field, const unsigned char* field_bytes) {
    const unsigned char* pointer = field_bytes + field.size - kMemoPointerSize;
    return BlobRef{Get32(pointer), Get32(pointer + 4)};
}

std::string ReadBlob(const ParadoxField& field, const unsigned char* field_bytes, const MemoFile* memo,
                     const std::string& table, const std::function<std::string()>& where) {
    const BlobRef ref = BlobRefOf(field, field_bytes);
    const std::size_t leader = field.size - kMemoPointerSize;
    std::string value;
    // Pointer 0 means that the leader must hold the whole value, so a greater length can only be
    // damage.
    if (ref.pointer == 0) {
        if (ref.length > leader) {
            FailDamaged(table, where() + ": a value of " + std::to_string(ref.length) + " bytes has no memo pointer and does not fit its leader of " +
                                   std::to_string(leader));
        }
        value.assign(reinterpret_cast<const char*>(field_bytes), ref.length);
    } else {
        if (!memo) FailDamaged(table, where() + ": the value lies in the .MB file, which the table lacks");
        value = memo->Read(ref.pointer, ref.length, [&] { return table + ": " + where(); });
    }
    if (field.type == ParadoxType::Graphic) value.erase(0, std::min(value.size(), kGraphicPrefixSize));
    return value;
}

void WriteBlob(const ParadoxField& field, std::string_view value, MemoFile& memo, unsigned char* field_bytes) {
    const std::size_t leader = field.size - kMemoPointerSize;
    std::memset(field_bytes, 0, field.size);
    // The zeroed bytes are the NULL form, and they also give a short value its pointer 0.
    if (value.empty()) return;
    std::memcpy(field_bytes, value.data(), std::min(leader, value.size()));
    unsigned char* pointer = field_bytes + leader;
    // A value exactly as long as the leader still stays in the record. The space of a value stored
    // before is not released here.
    if (value.size() > leader) {
        const MemoFile::Stored stored = memo.Store(value);
        Put32(pointer, stored.pointer);
        Put16(pointer + 8, stored.modification);
    }
    Put32(pointer + 4, static_cast<std::uint32_t>(value.size()));
}

}  // namespace p2q::px
