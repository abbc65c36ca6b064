#pragma once
// The bytes of a field in a record and its text form, both ways, for every type kept wholly in the
// record (memos and blobs are px_memo_field's). All zero bytes are NULL; numbers are big-endian
// with the sign bit flipped so that the bytes sort like the values.
//
// Text forms, as the table component renders them: whole numbers in decimal, N and $ in the general
// format with 15 significant digits, L "True"/"False", D "yyyy-mm-dd", T "hh:nn:ss",
// @ "yyyy-mm-dd hh:nn:ss", A its bytes up to the first NUL, # and Y their bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/paradox/px_types.h"

namespace p2q::px {

bool IsNullBytes(const unsigned char* bytes, std::size_t size);

// Whether texts of a table of this code page are cut only between whole two-byte characters.
inline bool IsDoubleByte(std::uint16_t code_page) { return code_page == 936; }

// Appends the text of a non-blob field's bytes (nothing for NULL).
void AppendFieldText(std::string& out, const ParadoxField& field, const unsigned char* bytes);

// Writes the bytes that `text` stands for into `out` (field.size bytes). An empty text is NULL. An
// alpha text longer than the field is cut at its size, never inside a two-byte character when
// `double_byte` (the table's code page is 936). Returns false, with the reason in `why` (English),
// when the text is not a value of the field's type; `out` is then unchanged.
bool EncodeFieldText(const ParadoxField& field, std::string_view text, bool double_byte, unsigned char* out,
                     std::string& why);

// Whether the engine can store a text into fields of this type (not O, G, #, Y, + or unknown ones).
inline bool IsWritableType(ParadoxType type) {
    switch (type) {
        case ParadoxType::Alpha:
        case ParadoxType::Date:
        case ParadoxType::Short:
        case ParadoxType::Long:
        case ParadoxType::Currency:
        case ParadoxType::Number:
        case ParadoxType::Logical:
        case ParadoxType::Memo:
        case ParadoxType::Blob:
        case ParadoxType::FormattedMemo:
        case ParadoxType::Time:
        case ParadoxType::Timestamp: return true;
        default: return false;
    }
}

// The length of `text` cut to at most `size` bytes without leaving half of a two-byte character.
std::size_t CutLength(std::string_view text, std::size_t size, bool double_byte);

// Bytes of a 32-bit whole number (I, +).
void EncodeLong(std::int32_t value, unsigned char* out);

// Bytes of a double in a N, $ or @ field, and back.
void EncodeDouble(double value, unsigned char* out);
double DecodeDouble(const unsigned char* bytes);

// Whether the number in the 8 bytes of a N or $ field surely comes back as these very bytes from
// its text (AppendFieldText, then EncodeFieldText): NULL, 0 and every number that is a decimal of
// at most 15 significant digits and 9 decimals (its 15-digit text is that decimal). False leaves
// the number to its text.
bool NumberKeepsThroughText(const unsigned char* bytes);

}  // namespace p2q::px
