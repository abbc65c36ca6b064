/*
 * Converts day numbers and milliseconds to date and time texts and back. The parsers trim the
 * text, let DateAt and TimeAt move a shared position through it, and accept the result if that
 * position reaches the end. Day numbers count from 0001-01-01 as day 1 but the civil conversions
 * from 1970-01-01, so kUnixEpochDay is added when reading and subtracted when printing.
 */
#include "platform/paradox/px_dates.h"

#include <cmath>
#include <cstdio>

#include "platform/text/text.h"

namespace p2q::px {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Days from 0001-01-01 to 1970-01-01, plus one because 0001-01-01 is day 1.
constexpr std::int64_t kUnixEpochDay = 719163;

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March here, which puts the leap day last. 2024-03-05 gives era 5, year 24,
    // day 4 of the year and day 8770 of the era: 5 * 146097 + 8770 - 719468 = 19787.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term keeps the final day of the 400
    // years, 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; DateAt tests that first.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads 1 to `max_digits` digits at `at`.
std::optional<unsigned> Digits(std::string_view text, std::size_t& at, std::size_t max_digits) {
    std::size_t n = 0;
    unsigned value = 0;
    // Stops at max_digits even when more digits follow. The caller then finds a digit where a
    // separator should be, which is how "20245-1-1" is refused.
    while (at < text.size() && n < max_digits && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        ++n;
    }
    if (n == 0) return std::nullopt;
    return value;
}

// A date at the start of `text`; `at` moves past it.
std::optional<std::int64_t> DateAt(std::string_view text, std::size_t& at) {
    const auto y = Digits(text, at, 4);
    if (!y || at >= text.size() || (text[at] != '-' && text[at] != '/')) return std::nullopt;
    const char separator = text[at++];
    const auto m = Digits(text, at, 2);
    // Both separators must be the same: "2024-3/5" is refused.
    if (!m || at >= text.size() || text[at] != separator) return std::nullopt;
    ++at;
    const auto d = Digits(text, at, 2);
    if (!d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > DaysInMonth(*y, *m)) return std::nullopt;
    return DaysFromCivil(*y, *m, *d) + kUnixEpochDay;
}

std::optional<std::int64_t> TimeAt(std::string_view text, std::size_t& at) {
    const auto h = Digits(text, at, 2);
    if (!h || at >= text.size() || text[at] != ':') return std::nullopt;
    ++at;
    const auto n = Digits(text, at, 2);
    if (!n) return std::nullopt;
    unsigned s = 0;
    if (at < text.size() && text[at] == ':') {
        ++at;
        const auto seconds = Digits(text, at, 2);
        if (!seconds) return std::nullopt;
        s = *seconds;
    }
    if (*h > 23 || *n > 59 || s > 59) return std::nullopt;
    // "8:05:09" gives (28800 + 300 + 9) * 1000 = 29109000; without seconds, s stays 0.
    return (static_cast<std::int64_t>(*h) * 3600 + *n * 60 + s) * 1000;
}

}  // namespace

std::string DateText(std::int64_t days) {
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days - kUnixEpochDay, y, m, d);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buffer;
}

std::string TimeText(std::int64_t milliseconds) {
    // Fractions of a second are cut off and hours are not wrapped: 90000000 gives "25:00:00".
    const std::int64_t seconds = milliseconds / 1000;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buffer;
}

std::string TimestampText(double milliseconds) {
    // Tested before the cast, which is undefined for NaN, infinities and values outside the
    // integer's range.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1e17) return std::string();
    const auto whole = static_cast<std::int64_t>(std::floor(milliseconds));
    std::int64_t days = whole / kMsPerDay;
    std::int64_t ms = whole % kMsPerDay;
    // Division rounds toward zero, so a negative remainder borrows a day: -1 becomes day -1 at
    // 86399999 ms, printed as 23:59:59.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    return DateText(days) + " " + TimeText(ms);
}

std::optional<std::int64_t> ParseDate(std::string_view text) {
    text = TrimmedView(text);
    std::size_t at = 0;
    const auto days = DateAt(text, at);
    if (!days || at != text.size()) return std::nullopt;
    return days;
}

std::optional<std::int64_t> ParseTime(std::string_view text) {
    text = TrimmedView(text);
    std::size_t at = 0;
    const auto ms = TimeAt(text, at);
    if (!ms || at != text.size()) return std::nullopt;
    return ms;
}

std::optional<double> ParseTimestamp(std::string_view text) {
    text = TrimmedView(text);
    std::size_t at = 0;
    const auto days = DateAt(text, at);
    if (!days) return std::nullopt;
    std::int64_t ms = 0;
    if (at < text.size()) {
        if (text[at] != ' ') return std::nullopt;
        while (at < text.size() && text[at] == ' ') ++at;
        const auto time = TimeAt(text, at);
        if (!time) return std::nullopt;
        ms = *time;
    }
    if (at != text.size()) return std::nullopt;
    // "2024-3-5 8:05" is 738950 * 86400000 + 29100000 = 63845309100000, which a double holds
    // exactly.
    return static_cast<double>(*days * kMsPerDay + ms);
}

}  // namespace p2q::px
