#pragma once
// What the Paradox engine hands out and takes in: field types, field descriptions, the properties
// of a table file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace p2q {

// Field types by the letter the table designer shows; the values are the codes in the file.
enum class ParadoxType : std::uint8_t {
    Alpha = 0x01,          // A: text of up to 255 bytes
    Date = 0x02,           // D
    Short = 0x03,          // S: 16-bit whole number
    Long = 0x04,           // I: 32-bit whole number
    Currency = 0x05,       // $: a double, shown as money
    Number = 0x06,         // N: a double
    Logical = 0x09,        // L
    Memo = 0x0C,           // M: text kept in the .MB
    Blob = 0x0D,           // B: bytes kept in the .MB
    FormattedMemo = 0x0E,  // F
    Ole = 0x0F,            // O (read only)
    Graphic = 0x10,        // G (read only)
    Time = 0x14,           // T
    Timestamp = 0x15,      // @
    AutoInc = 0x16,        // +: numbered by the engine
    Bcd = 0x17,            // # (read only, its bytes)
    Bytes = 0x18,          // Y (read only)
};

// The type's letter ('A', 'N', '$', ...); '?' for a code that is none of the above.
char ParadoxTypeLetter(ParadoxType type);
// Whether a file's type code is one of the types above.
bool IsKnownParadoxType(std::uint8_t code);
// Memo and blob types: a leader in the record, the rest in the .MB.
inline bool IsParadoxBlobType(ParadoxType type) {
    return type == ParadoxType::Memo || type == ParadoxType::Blob || type == ParadoxType::FormattedMemo ||
           type == ParadoxType::Ole || type == ParadoxType::Graphic;
}

struct ParadoxField {
    std::string name;  // as stored: bytes of the table's code page
    ParadoxType type = ParadoxType::Alpha;
    // Bytes in the record: the declared size for A, M, B, F, O, G, Y (memos and blobs: leader + 10);
    // the fixed width for the others.
    std::uint16_t size = 0;
};

// The index in `fields` of the field named `name`: exactly, else with letter case ignored, as the
// database engine finds fields; -1 when there is none.
int FindParadoxField(const std::vector<ParadoxField>& fields, std::string_view name);

// Properties of a table file that a copy or a rebuild keeps.
struct ParadoxTableOptions {
    std::uint8_t version = 0x0C;     // 0x0C level 7, 0x0B level 5, 0x05..0x09 level 4, 0x03/0x04 level 3
    std::uint16_t code_page = 936;
    std::uint8_t sort_order = 0x03;  // the byte Chinese tables carry with the sort-order name "china"
    std::string sort_order_name = "china";
    std::uint8_t block_kb = 0;       // 0: chosen from the record size
};

}  // namespace p2q
