// How values render as the platform's text.

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/jet/jet_types.h"
#include "platform/text/number_format.h"

namespace p2q {
namespace {

// The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminator, so
// its returned pointer marks the end.
void AppendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Currency keeps four decimals exactly; trailing zeros and a lone point go.
void AppendCurrency(std::string& out, std::int64_t scaled) {
    const bool negative = scaled < 0;
    // Adding 1 before negating keeps the lowest 64-bit value from overflowing: -12500 becomes
    // 12499, then 12500.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(scaled + 1)) + 1 : static_cast<std::uint64_t>(scaled);
    if (negative) out += '-';
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude / 10000);
    out.append(buffer, result.ptr);
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    // Leaving here avoids a lone point, and it guarantees the trimming loop a nonzero digit to
    // stop at.
    if (fraction == 0) return;
    char digits[5] = {};
    // Padding keeps the leading zeros: a scaled 500 gives "0500", trimmed to "05", and so prints
    // as 0.05.
    std::snprintf(digits, sizeof digits, "%04u", fraction);
    std::size_t length = 4;
    while (length > 0 && digits[length - 1] == '0') --length;
    out += '.';
    out.append(digits, length);
}

// Days from 1970-01-01 to a civil date, inverted (Howard Hinnant's algorithm).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // Shifts the origin to 0000-03-01, so that a leap day falls at the end of a counted year. Day
    // 0 becomes 719468, which lies in era 4 and comes out as 1970-01-01.
    days += 719468;
    // Integer division truncates towards zero; the adjustment makes it round down, so day -1
    // belongs to era -1.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    // Months are counted from March as 0, so 10 and 11 are January and February. They belong to
    // the next calendar year, hence the 1 added below.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

// A date is whole days since 1899-12-30; the fraction is the time of day even before that day
// (-1.25 is 1899-12-29 06:00).
void AppendDateTime(std::string& out, double value) {
    // Values that are not finite or lie far outside the calendar are shown as plain numbers, which
    // also keeps the integer conversions below within range.
    if (!std::isfinite(value) || std::fabs(value) > 3e6) {
        out += FormatGeneral(value);
        return;
    }
    double whole = std::trunc(value);
    auto millis = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * 86400000.0));
    // Rounding can fill up a whole day: 1.999999999999 gives 86400000 milliseconds, which must
    // become day 2 at 00:00:00 rather than hour 24. Before day zero the carry goes the other way,
    // away from zero.
    if (millis >= 86400000) {
        millis -= 86400000;
        whole += value < 0 ? -1 : 1;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, the origin CivilFromDays expects.
    CivilFromDays(static_cast<std::int64_t>(whole) - 25569, year, month, day);
    // Part seconds are dropped, not rounded.
    const auto seconds = static_cast<unsigned>(millis / 1000);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(year), month,
                  day, seconds / 3600, seconds / 60 % 60, seconds % 60);
    out += buffer;
}

}  // namespace

// The kind selects the field to read and the type refines the format. Null appends nothing, so in
// the output it looks the same as an empty text.
void AppendJetValueText(std::string& out, const JetValue& value) {
    switch (value.kind) {
    case JetValueKind::Null:
        return;
    case JetValueKind::Text:
    case JetValueKind::Bytes:
        out.append(value.bytes);
        return;
    case JetValueKind::Integer:
        if (value.type == JetType::Boolean) {
            out += value.integer != 0 ? "True" : "False";
        } else if (value.type == JetType::Currency) {
            AppendCurrency(out, value.integer);
        } else {
            AppendInteger(out, value.integer);
        }
        return;
    case JetValueKind::Floating:
        if (value.type == JetType::Currency) {
            // Rendered from the scaled integer even though the kind is Floating, so the decimals
            // stay exact. A Currency value of this kind must carry both fields.
            AppendCurrency(out, value.integer);
        } else if (value.type == JetType::DateTime) {
            AppendDateTime(out, value.floating);
        } else {
            // Singles get fewer digits than doubles, since further ones would show conversion
            // noise: 0.1 held as a float is 0.100000001490116 at 15 digits.
            out += FormatGeneral(value.floating, value.single ? 7 : 15);
        }
        return;
    }
}

std::string JetValueText(const JetValue& value) {
    std::string out;
    AppendJetValueText(out, value);
    return out;
}

// Zero stands for types without a fixed width and for Boolean, which therefore takes no room when
// the writer adds up fixed offsets.
std::uint16_t JetFixedWidth(JetType type) {
    switch (type) {
    case JetType::Byte: return 1;
    case JetType::Integer: return 2;
    case JetType::Long:
    case JetType::Single: return 4;
    case JetType::Currency:
    case JetType::Double:
    case JetType::DateTime: return 8;
    case JetType::Guid: return 16;
    case JetType::Decimal: return 17;
    default: return 0;
    }
}

// Takes the raw code, so a number outside the enumeration can be tested before it is relied on as
// a type.
bool IsKnownJetType(std::uint8_t code) {
    return (code >= 0x01 && code <= 0x0C) || code == 0x0F || code == 0x10;
}

std::string_view JetTypeName(JetType type) {
    switch (type) {
    case JetType::Boolean: return "Boolean";
    case JetType::Byte: return "Byte";
    case JetType::Integer: return "Integer";
    case JetType::Long: return "Long";
    case JetType::Currency: return "Currency";
    case JetType::Single: return "Single";
    case JetType::Double: return "Double";
    case JetType::DateTime: return "DateTime";
    case JetType::Binary: return "Binary";
    case JetType::Text: return "Text";
    case JetType::Ole: return "OLE";
    case JetType::Memo: return "Memo";
    case JetType::Guid: return "GUID";
    case JetType::Decimal: return "Decimal";
    }
    // Reached when a number outside the enumeration was cast to the type, as can happen in the
    // writer's message about a refused column.
    return "Unknown";
}

}  // namespace p2q
