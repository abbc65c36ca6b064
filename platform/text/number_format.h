#pragma once
// Numbers as the platform renders and reads them.

#include <optional>
#include <string>
#include <string_view>

namespace p2q {

// The general format with at most `digits` significant digits (15 for double, 7 for single):
// fixed notation from 0.00001 up to `digits` integer digits, otherwise mantissa, "E", exponent
// (1E-7, 1.5E20); no trailing zeros, no lone decimal point, "-" for negatives, "0" for zero.
std::string FormatGeneral(double value, int digits = 15);

// A decimal text as a number: optional blanks, sign, digits with at most one ".", an optional
// exponent ("E" or "e", sign, digits), optional blanks. Nothing when the text is not one
// (an empty text included).
std::optional<double> ParseDecimal(std::string_view text);

// Whether `value` is a decimal of at most 15 significant digits and at most 9 decimals that reads
// back as `value` (as most prices and quantities are), not 0: ParseDecimal(FormatGeneral(value))
// then gives `value` again, bit for bit. False says nothing either way.
bool IsShortDecimal(double value);

}  // namespace p2q
