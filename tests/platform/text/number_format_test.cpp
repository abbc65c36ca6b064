#include <gtest/gtest.h>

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

TEST(FormatGeneral, SingleUsesSevenDigits) {
    EXPECT_EQ(FormatGeneral(static_cast<double>(0.1f), 7), "0.1");
    EXPECT_EQ(FormatGeneral(static_cast<double>(3.14159265f), 7), "3.141593");
}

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
    for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace p2q
