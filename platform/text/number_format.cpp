#include "platform/text/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

namespace p2q {

namespace {

// A positive finite number rounded to some significant digits: the digits without trailing zeros
// and the decimal exponent of the first.
struct Rounded {
    char mantissa[32];
    std::size_t count = 0;
    int exponent = 0;
};

constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The decimal of at most 15 significant digits and 9 decimals that reads back as `magnitude`
// (positive): its digits as a whole number and the power of ten it is divided by (an index into
// kPowers); false when there is none.
bool FewDecimalsOf(double magnitude, double& whole, int& power) {
    if (magnitude < std::numeric_limits<double>::min()) return false;
    for (int k = 0; k < static_cast<int>(std::size(kPowers)); ++k) {
        whole = std::round(magnitude * kPowers[k]);
        if (whole >= 1e15) return false;
        if (whole == 0 || whole / kPowers[k] != magnitude) continue;
        power = k;
        return true;
    }
    return false;
}

// The quick way for a number with few decimals, as most quantities and prices are: a decimal of at
// most 15 significant digits that reads back as `magnitude` lies within half a unit in the last
// place of the double, which for a normal double is less than half a unit of its 15th digit, so it
// is the rounding to any `digits` up to 15 that can hold it. False (the exact way decides then)
// when more than 15 digits are asked for, when no such decimal with at most 9 decimals is found
// (so nothing below 1E-9, the subnormal numbers among them, is taken this way), or when the one
// found has more digits than asked for.
bool RoundFewDecimals(double magnitude, int digits, Rounded& rounded) {
    double whole = 0;
    int k = 0;
    if (digits > 15 || !FewDecimalsOf(magnitude, whole, k)) return false;
    char text[24];
    const auto length =
        static_cast<std::size_t>(std::to_chars(text, text + sizeof text, static_cast<std::uint64_t>(whole)).ptr - text);
    std::size_t count = length;
    while (count > 1 && text[count - 1] == '0') --count;
    if (count > static_cast<std::size_t>(digits)) return false;
    std::memcpy(rounded.mantissa, text, count);
    rounded.count = count;
    rounded.exponent = static_cast<int>(length) - 1 - k;
    return true;
}

// The exact way: the decimal rounding of the double's exact value.
void RoundExactly(double magnitude, int digits, Rounded& rounded) {
    // to_chars never looks at the locale (a window toolkit may have set one with a "," separator).
    char scientific[64];
    const auto converted =
        std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific, digits - 1);
    // The significant digits ("d.ddde+xx" without its point), trailing zeros dropped.
    const char* at = scientific;
    for (; at < converted.ptr && *at != 'e'; ++at) {
        if (*at != '.') rounded.mantissa[rounded.count++] = *at;
    }
    std::from_chars(at + (at[1] == '+' ? 2 : 1), converted.ptr, rounded.exponent);
    while (rounded.count > 1 && rounded.mantissa[rounded.count - 1] == '0') --rounded.count;
}

}  // namespace

bool IsShortDecimal(double value) {
    double whole = 0;
    int power = 0;
    return std::isfinite(value) && FewDecimalsOf(std::fabs(value), whole, power);
}

std::string FormatGeneral(double value, int digits) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    if (digits < 1) digits = 1;
    if (digits > 17) digits = 17;

    // Round once to the wanted significant digits; the decimal exponent of the rounded value
    // decides between fixed and scientific notation.
    Rounded rounded;
    if (!RoundFewDecimals(std::fabs(value), digits, rounded)) RoundExactly(std::fabs(value), digits, rounded);
    const std::size_t count = rounded.count;
    const int exponent = rounded.exponent;
    const std::string_view digitsKept(rounded.mantissa, count);

    // The longest result: a sign, "0." and 5 zeros, 17 digits; or 17 digits with a point, "E-308".
    char out[48];
    std::size_t size = 0;
    const auto put = [&](std::string_view text) {
        std::memcpy(out + size, text.data(), text.size());
        size += text.size();
    };
    if (value < 0) out[size++] = '-';
    if (exponent >= -5 && exponent < digits) {
        if (exponent < 0) {
            put("0.");
            put(std::string_view("00000", static_cast<std::size_t>(-exponent - 1)));
            put(digitsKept);
        } else {
            const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
            if (count <= integerDigits) {
                put(digitsKept);
                put(std::string_view("0000000000000000", integerDigits - count));
            } else {
                put(digitsKept.substr(0, integerDigits));
                out[size++] = '.';
                put(digitsKept.substr(integerDigits));
            }
        }
        return std::string(out, size);
    }
    put(digitsKept.substr(0, 1));
    if (count > 1) {
        out[size++] = '.';
        put(digitsKept.substr(1));
    }
    out[size++] = 'E';
    size = static_cast<std::size_t>(std::to_chars(out + size, out + sizeof out, exponent).ptr - out);
    return std::string(out, size);
}

std::optional<double> ParseDecimal(std::string_view text) {
    std::size_t i = 0;
    const auto blank = [&](std::size_t at) { return at < text.size() && static_cast<unsigned char>(text[at]) <= 0x20; };
    while (blank(i)) ++i;
    std::string clean;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
    bool digitsSeen = false;
    bool pointSeen = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digitsSeen = true;
            clean += c;
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
            clean += c;
        } else {
            break;
        }
    }
    if (!digitsSeen) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        clean += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
        bool exponentDigits = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            exponentDigits = true;
            clean += text[i++];
        }
        if (!exponentDigits) return std::nullopt;
    }
    while (blank(i)) ++i;
    if (i != text.size()) return std::nullopt;
    // from_chars ignores the locale and takes no leading "+".
    const char* first = clean.c_str();
    if (*first == '+') ++first;
    double value = 0;
    const auto parsed = std::from_chars(first, clean.c_str() + clean.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != clean.c_str() + clean.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace p2q
