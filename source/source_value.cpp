/*
 * Renders a source value by the type it holds first and, for numbers, by its column's kind second,
 * so a whole number stored in a Boolean or Single column still follows that column's format.
 */
#include "source/source_value.h"

#include <charconv>

#include "platform/text/number_format.h"

namespace p2q {
namespace {

std::string RenderCurrency(double value) {
    // Currency holds four decimals exactly: fixed notation, trailing zeros and a lone point dropped.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4).ptr;
    std::string text(buffer, end);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The four forced decimals guarantee a point, which stops the stripping before whole digits:
    // 100 goes "100.0000", "100.", "100".
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is stripped to "-0".
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

std::string RenderSourceValue(const SourceValue& value, SourceKind kind) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        if (kind == SourceKind::Boolean) return *whole ? "True" : "False";
        if (kind == SourceKind::Double || kind == SourceKind::Single || kind == SourceKind::Currency) {
            return FormatGeneral(static_cast<double>(*whole), kind == SourceKind::Single ? 7 : 15);
        }
        return std::to_string(*whole);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        switch (kind) {
            case SourceKind::Single: return FormatGeneral(*real, 7);
            case SourceKind::Currency: return RenderCurrency(*real);
            case SourceKind::Boolean: return *real != 0 ? "True" : "False";
            default: return FormatGeneral(*real, 15);
        }
    }
    // Only null gets here, and its result equals that of an empty text; IsNull tells them apart.
    return std::string();
}

}  // namespace p2q
