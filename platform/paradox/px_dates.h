#pragma once
// Dates and times as Paradox stores them (days counted from 0001-01-01 = 1, milliseconds since
// midnight) and as their text: "yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss", as the Jet layer
// renders dates too. Texts are read in the forms the Chinese locale writes them: "2024-3-5" and
// "2024/3/5", optionally followed by a time "8:05" or "08:05:09".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace p2q::px {

std::string DateText(std::int64_t days);
std::string TimeText(std::int64_t milliseconds);
// A timestamp: milliseconds since the start of day 0 (the day before 0001-01-01).
std::string TimestampText(double milliseconds);

// Days of a date text; nothing when the text is not a valid date (a time part is refused).
std::optional<std::int64_t> ParseDate(std::string_view text);
// Milliseconds of a time text "h:n" or "h:n:s"; nothing when it is not one.
std::optional<std::int64_t> ParseTime(std::string_view text);
// Milliseconds of a date text with an optional time after a blank.
std::optional<double> ParseTimestamp(std::string_view text);

}  // namespace p2q::px
