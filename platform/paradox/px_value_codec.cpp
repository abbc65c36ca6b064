/*
 * Turns the bytes of a field in a record into text and text back into bytes. AppendFieldText and
 * EncodeFieldText are the two directions; both choose the conversion by the field's type and rest
 * on the same integer and double codecs, which must stay exact inverses. All zero bytes mean NULL,
 * so reading tests for them before it decodes, and writing limits whole numbers so that none
 * encodes to them. A text that does not parse leaves the output bytes alone and gives a reason
 * instead.
 */
#include "platform/paradox/px_value_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/paradox/px_dates.h"
#include "platform/paradox/px_format.h"
#include "platform/text/codepage.h"
#include "platform/text/number_format.h"
#include "platform/text/text.h"

namespace p2q::px {
namespace {

// Big-endian two's complement with the top bit flipped.
std::int64_t DecodeInteger(const unsigned char* p, std::size_t size) {
    std::uint64_t raw = 0;
    for (std::size_t i = 0; i < size; ++i) raw = raw << 8 | p[i];
    // The sign bit at the field's own width. For two bytes, 80 05 becomes 0x0005 and reads as 5;
    // 7F FF becomes 0xFFFF, still has the top bit set, and reads as 65535 - 65536 = -1.
    const std::uint64_t top = std::uint64_t{1} << (8 * size - 1);
    raw ^= top;
    return raw & top ? static_cast<std::int64_t>(raw) - static_cast<std::int64_t>(top << 1) : static_cast<std::int64_t>(raw);
}

// Writes only the low `size` bytes, so the value must already fit; higher bits are dropped
// silently. In two bytes, -1 is 0xFFFF, flipped to 0x7FFF and stored as 7F FF.
void EncodeInteger(std::int64_t value, std::size_t size, unsigned char* out) {
    auto raw = static_cast<std::uint64_t>(value);
    raw ^= std::uint64_t{1} << (8 * size - 1);
    for (std::size_t i = size; i-- > 0;) {
        out[i] = static_cast<unsigned char>(raw);
        raw >>= 8;
    }
}

void AppendInteger(std::string& out, std::int64_t value) {
    // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// A whole number text (blanks around, optional sign) within [low, high].
bool ParseWhole(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    const std::string trimmed = Trim(text);
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // std::from_chars takes a minus sign but no plus sign, so the plus is skipped by hand.
    if (first != last && *first == '+') ++first;
    const auto parsed = std::from_chars(first, last, value);
    // The whole text must be used up: "12a" stops at the "a" and is refused.
    return parsed.ec == std::errc() && parsed.ptr == last && first != last && value >= low && value <= high;
}

// Prefix match of "True"/"False", letter case ignored, as the component reads a logical text.
bool ParseLogical(std::string_view text, bool& value) {
    const std::string upper = AnsiUpperCase(text);
    // Without this test an empty text would count as a prefix of "FALSE" and read as false.
    if (upper.empty()) return false;
    if (std::string_view("FALSE").substr(0, upper.size()) == upper) {
        value = false;
        return true;
    }
    if (std::string_view("TRUE").substr(0, upper.size()) == upper) {
        value = true;
        return true;
    }
    return false;
}

bool EncodeAlpha(const ParadoxField& field, std::string_view text, bool double_byte, unsigned char* out) {
    const std::size_t length = CutLength(text, field.size, double_byte);
    // The zero tail marks where a shorter text ends when it is read back; a text that fills the
    // field has no terminator. An empty text leaves zeros only, which is NULL.
    std::memset(out, 0, field.size);
    std::memcpy(out, text.data(), length);
    return true;
}

// Writes to `out` only after the text has parsed. A failed parse breaks out of the switch to the
// shared message at the end.
bool EncodeNonEmpty(const ParadoxField& field, std::string_view text, unsigned char* out, std::string& why) {
    std::int64_t whole = 0;
    switch (field.type) {
    case ParadoxType::Short:
        // -32768 is left out because its bytes would be 00 00, which mean NULL. The limit for
        // 32-bit numbers below has the same reason.
        if (!ParseWhole(text, -32767, 32767, whole)) break;
        EncodeInteger(whole, 2, out);
        return true;
    case ParadoxType::Long:
        if (!ParseWhole(text, -2147483647, 2147483647, whole)) break;
        EncodeInteger(whole, 4, out);
        return true;
    case ParadoxType::Number:
    case ParadoxType::Currency:
        if (const auto number = ParseDecimal(text)) {
            EncodeDouble(*number, out);
            return true;
        }
        break;
    case ParadoxType::Logical: {
        bool flag = false;
        if (!ParseLogical(text, flag)) break;
        // False is 0x80 rather than zero, so that it stays distinct from NULL.
        out[0] = flag ? 0x81 : 0x80;
        return true;
    }
    case ParadoxType::Date:
        if (const auto days = ParseDate(text)) {
            EncodeInteger(*days, 4, out);
            return true;
        }
        break;
    case ParadoxType::Time:
        if (const auto ms = ParseTime(text)) {
            EncodeInteger(*ms, 4, out);
            return true;
        }
        break;
    case ParadoxType::Timestamp:
        if (const auto ms = ParseTimestamp(text)) {
            EncodeDouble(*ms, out);
            return true;
        }
        break;
    default:
        why = std::string("fields of type ") + ParadoxTypeLetter(field.type) + " cannot be assigned";
        return false;
    }
    why = std::string("not a value of type ") + ParadoxTypeLetter(field.type);
    return false;
}

}  // namespace

// An empty range counts as NULL. Ten bytes are tested as one word and two single bytes; memcpy
// loads the word because the bytes may not be aligned.
bool IsNullBytes(const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {  // eight at a time: a memo field's bytes are tens long
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word != 0) return false;
    }
    for (; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Writes the number of a + field too, which EncodeFieldText refuses.
void EncodeLong(std::int32_t value, unsigned char* out) { EncodeInteger(value, 4, out); }

// Inverting negative values makes larger magnitudes sort lower. 1.0 (3F F0 00...) is stored as BF
// F0 00..., -1.0 (BF F0 00...) as 40 0F FF..., and 0 as 80 00..., which keeps it apart from NULL.
void EncodeDouble(double value, unsigned char* out) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    // Values from +0 up get the sign bit set; negative values have every bit inverted.
    raw = (raw >> 63) ? ~raw : raw | (std::uint64_t{1} << 63);
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(raw);
        raw >>= 8;
    }
}

// NULL must be ruled out first: eight zero bytes would be inverted to all ones, which is a NaN.
double DecodeDouble(const unsigned char* bytes) {
    std::uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw = raw << 8 | bytes[i];
    raw = (raw >> 63) ? raw & ~(std::uint64_t{1} << 63) : ~raw;
    double value = 0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

bool NumberKeepsThroughText(const unsigned char* bytes) {
    // NULL gives an empty text, and EncodeFieldText turns that back into zero bytes.
    if (IsNullBytes(bytes, 8)) return true;
    const double value = DecodeDouble(bytes);
    if (value == 0) return !std::signbit(value);  // -0 reads back as 0
    return IsShortDecimal(value);
}

std::size_t CutLength(std::string_view text, std::size_t size, bool double_byte) {
    if (text.size() <= size) return text.size();
    if (!double_byte) return size;
    // Walks from the start, since a trail byte can look like a lead byte and the cut point alone
    // does not tell. Three two-byte characters cut to 5 bytes: `at` goes 0, 2, 4, the third would
    // end at 6, so the result is 4.
    std::size_t at = 0;
    while (at < size) {
        const std::size_t width = IsCp936LeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
        if (at + width > size) break;
        at += width;
    }
    return at;
}

void AppendFieldText(std::string& out, const ParadoxField& field, const unsigned char* bytes) {
    if (IsNullBytes(bytes, field.size)) return;
    switch (field.type) {
    case ParadoxType::Alpha: {
        const void* nul = std::memchr(bytes, 0, field.size);
        const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes) : field.size;
        out.append(reinterpret_cast<const char*>(bytes), length);
        return;
    }
    case ParadoxType::Short: AppendInteger(out, DecodeInteger(bytes, 2)); return;
    case ParadoxType::Long:
    case ParadoxType::AutoInc: AppendInteger(out, DecodeInteger(bytes, 4)); return;
    case ParadoxType::Number:
    case ParadoxType::Currency: out += FormatGeneral(DecodeDouble(bytes), 15); return;
    // Any byte other than 0x80 reads as true; zero was already taken as NULL above.
    case ParadoxType::Logical: out += bytes[0] == 0x80 ? "False" : "True"; return;
    case ParadoxType::Date: out += DateText(DecodeInteger(bytes, 4)); return;
    case ParadoxType::Time: out += TimeText(DecodeInteger(bytes, 4)); return;
    case ParadoxType::Timestamp: out += TimestampText(DecodeDouble(bytes)); return;
    default: out.append(reinterpret_cast<const char*>(bytes), field.size); return;
    }
}

bool EncodeFieldText(const ParadoxField& field, std::string_view text, bool double_byte, unsigned char* out,
                     std::string& why) {
    if (!IsWritableType(field.type) || IsParadoxBlobType(field.type)) {
        why = std::string("fields of type ") + ParadoxTypeLetter(field.type) + " cannot be assigned here";
        return false;
    }
    // Must come before the blank test: a text of spaces is kept as spaces in an alpha field, but
    // is NULL in the other types.
    if (field.type == ParadoxType::Alpha) return EncodeAlpha(field, text, double_byte, out);
    if (Trim(text).empty()) {
        std::memset(out, 0, field.size);
        return true;
    }
    unsigned char encoded[8] = {};
    if (!EncodeNonEmpty(field, text, encoded, why)) return false;
    // `field.size` must be the type's fixed width, at most 8 bytes, or the copy would read past
    // `encoded`.
    std::memcpy(out, encoded, field.size);
    return true;
}

}  // namespace p2q::px
