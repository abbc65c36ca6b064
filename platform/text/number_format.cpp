#include "platform/text/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace p2q {

std::string FormatGeneral(double value, int digits) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    if (digits < 1) digits = 1;
    if (digits > 17) digits = 17;

    // Round once to the wanted significant digits; the decimal exponent of the rounded value
    // decides between fixed and scientific notation.
    // to_chars never looks at the locale (a window toolkit may have set one with a "," separator).
    char buffer[64];
    const auto converted =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, digits - 1);
    const std::string scientific(buffer, converted.ptr);
    const auto ePos = scientific.find('e');
    std::string mantissaDigits;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (scientific[i] != '.') mantissaDigits += scientific[i];
    }
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    while (mantissaDigits.size() > 1 && mantissaDigits.back() == '0') mantissaDigits.pop_back();

    std::string result = value < 0 ? "-" : "";
    if (exponent >= -5 && exponent < digits) {
        if (exponent < 0) {
            result += "0.";
            result.append(static_cast<std::size_t>(-exponent - 1), '0');
            result += mantissaDigits;
        } else {
            const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
            if (mantissaDigits.size() <= integerDigits) {
                result += mantissaDigits;
                result.append(integerDigits - mantissaDigits.size(), '0');
            } else {
                result += mantissaDigits.substr(0, integerDigits);
                result += '.';
                result += mantissaDigits.substr(integerDigits);
            }
        }
        return result;
    }
    result += mantissaDigits.substr(0, 1);
    if (mantissaDigits.size() > 1) {
        result += '.';
        result += mantissaDigits.substr(1);
    }
    result += 'E';
    result += std::to_string(exponent);
    return result;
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
