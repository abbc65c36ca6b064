/*
 * Checks how numbers are turned into text by FormatGeneral and read back by ParseDecimal. Small
 * tables pin down the layout: when a number is shown fixed, when with an exponent, and which texts
 * are refused. A large run then checks the digits themselves against the C library. For that,
 * DigitsShown and DigitsRounded reduce both texts to the same pair of significant digits and
 * decimal exponent, so differences in layout drop out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/number_format.h"

namespace p2q {
namespace {

TEST(FormatGeneral, RendersAsThePlatformsGeneralFormat) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {12.5, "12.5"},
        {2.5, "2.5"},
        {1e-7, "1E-7"},
        {1.5e20, "1.5E20"},
        {0.1 + 0.2, "0.3"},
        {100, "100"},
        {0, "0"},
        {-0.5, "-0.5"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},          // fixed down to 0.00001
        {0.000015, "0.000015"},
        {0.000001, "1E-6"},
        {0.0000099999, "9.9999E-6"},
        {999999999999999.0, "999999999999999"},  // 15 integer digits stay fixed
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},             // rounding to 15 digits carries into a new digit
        {123456789012345.6, "123456789012346"},
        {1.23456789012345e-5, "0.0000123456789012345"},
        {-2.5e-10, "-2.5E-10"},
        {250.0 / 100, "2.5"},
        {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text) << c.text;
}

// A float widened to double carries its error along: 0.1f is about 0.100000001490116, which
// fifteen digits would show and seven round away.
TEST(FormatGeneral, SingleUsesSevenDigits) {
    EXPECT_EQ(FormatGeneral(static_cast<double>(0.1f), 7), "0.1");
    EXPECT_EQ(FormatGeneral(static_cast<double>(3.14159265f), 7), "3.141593");
}

// The significant digits (no trailing zeros) and the decimal exponent that a general-format text
// shows: "-0.00012" gives ("12", -4), "1.5E20" ("15", 20), "1200" ("12", 3).
std::pair<std::string, int> DigitsShown(std::string text) {
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    int exponent = 0;
    if (const auto e = text.find('E'); e != std::string::npos) {
        exponent = std::stoi(text.substr(e + 1));
        text.erase(e);
    }
    const auto point = text.find('.');
    // The exponent is that of the first digit written. "0.00012" has its point at index 1, which
    // gives 0; the digits are then "000012" with the first nonzero one at index 4, so the result
    // is -4. The text must hold a nonzero digit, or there is no such index.
    exponent += static_cast<int>(point == std::string::npos ? text.size() : point) - 1;
    if (point != std::string::npos) text.erase(point, 1);
    const auto first = text.find_first_not_of('0');
    exponent -= static_cast<int>(first);
    text.erase(0, first);
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    return {text, exponent};
}

// The same from the C library's rounding of the exact value ("%.*e").
std::pair<std::string, int> DigitsRounded(double value, int digits) {
    char buffer[64];
    // The precision of %e counts the places after the first digit, hence one less: 7 digits of pi
    // give "3.141593e+00". The sign is dropped here as in DigitsShown.
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, std::fabs(value));
    std::string text(buffer);
    const auto e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    text.erase(e);
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    return {text, exponent};
}

TEST(FormatGeneral, ShowsTheValueRoundedToItsDigits) {
    // Decimals with few and many places, quantities as surveyors type them, the edges of the quick
    // way (15 digits, 9 decimals), numbers it leaves to the exact one (below 1E-9, the smallest
    // normal number and subnormal ones among them), and arbitrary bit patterns; every precision a
    // caller may ask for.
    std::vector<double> values = {0.1 + 0.2, 1.0 / 3, 2.0 / 3, 999999999999999.0, 999999999999999.4, 99999999999999.95,
                                  0.123456789, 0.1234567891, 1e-9, 1.5e-10, 4.35, 2.675, 1.005, 1234.5678,
                                  std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                  3 * std::numeric_limits<double>::denorm_min(), 1e-310, 9.999999999999999e14,
                                  std::numeric_limits<double>::max(), 0.30000000000000004, 100, 1e15, 1e16};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(42);
    // These powers and the whole numbers below are exact as doubles, so the division rounds once
    // and gives the double nearest to the decimal, just as if it had been typed.
    constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    for (int i = 0; i < 100000; ++i) {
        // Alternates between up to fifteen digits and up to six; the added 1 rules out zero.
        const double whole = static_cast<double>(1 + random() % (i % 2 ? 999999 : 999999999999999ULL));
        values.push_back(whole / kPowers[random() % std::size(kPowers)]);
        double bits;
        const std::uint64_t pattern = random();
        std::memcpy(&bits, &pattern, sizeof bits);
        // Infinities and NaN have no digits to compare, and zero lacks the nonzero digit
        // DigitsShown relies on.
        if (std::isfinite(bits) && bits != 0) values.push_back(bits);
    }
    for (const double value : values) {
        for (const int digits : {1, 2, 7, 14, 15, 16, 17}) {
            const std::string text = FormatGeneral(value, digits);
            // The stored value counts, not the decimal it was written as: 4.35 is stored slightly
            // below 4.35, so two digits must show 4.3. ASSERT stops at the first mismatch among
            // more than a million comparisons.
            ASSERT_EQ(DigitsShown(text), DigitsRounded(value, digits)) << text << " for " << value << " with " << digits;
            // The sign needs its own check because both digit helpers discard it.
            ASSERT_EQ(text[0] == '-', value < 0) << text;
        }
    }
}

// The whole text must be a decimal number, apart from blanks around it. A plain strtod would take
// "0x10" as 16, stop after the 12.5 of "12.5m3" and turn "1e999" into infinity; here each has to
// give no value.
TEST(ParseDecimal, ReadsDecimalTextsAndSaysWhenItIsNotOne) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5},     {" 250 ", 250.0},  {"-0.5", -0.5},   {"+3", 3.0},
        {".5", 0.5},        {"5.", 5.0},       {"1E-7", 1e-7},   {"1.5e20", 1.5e20},
        {"", std::nullopt}, {"  ", std::nullopt}, {"abc", std::nullopt}, {"1,5", std::nullopt},
        {"1.2.3", std::nullopt}, {"1e", std::nullopt}, {"--1", std::nullopt}, {"0x10", std::nullopt},
        {"12.5m3", std::nullopt}, {"1e999", std::nullopt},
    };
    // Comparing optionals tells "no value" from 0, so returning 0 for an empty text would fail.
    for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace p2q
