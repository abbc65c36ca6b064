#include "platform/text/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
    char scientific[64];
    const auto converted =
        std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value), std::chars_format::scientific, digits - 1);
    // The significant digits ("d.ddde+xx" without its point), trailing zeros dropped.
    char mantissa[32];
    std::size_t count = 0;
    const char* at = scientific;
    for (; at < converted.ptr && *at != 'e'; ++at) {
        if (*at != '.') mantissa[count++] = *at;
    }
    int exponent = 0;
    std::from_chars(at + (at[1] == '+' ? 2 : 1), converted.ptr, exponent);
    while (count > 1 && mantissa[count - 1] == '0') --count;
    const std::string_view digitsKept(mantissa, count);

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
