#pragma once
// Values of the source file as the source statements deliver them: typed as stored (null, whole
// number, floating-point number, text), and read as their text the way the source engine renders
// them (AsString).

#include <cstdint>
#include <string>
#include <variant>

namespace p2q {

// How a column's values are rendered as text; follows the column type of the source file.
enum class SourceKind {
    Integer,   // byte, integer, long: decimal
    Double,    // general format, 15 significant digits
    Single,    // general format, 7 significant digits
    Currency,  // up to 4 decimals, trailing zeros removed
    Boolean,   // "True" / "False"
    DateTime,  // yyyy-mm-dd hh:nn:ss (stored as the text the engine renders)
    Text,      // text and memo, code page 936
    Other,     // binary, GUID and the like: stored as the text the engine renders
};

using SourceValue = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool IsNull(const SourceValue& value) { return std::holds_alternative<std::monostate>(value); }

// The value's text as the source engine renders it for a column of `kind`; empty for null.
std::string RenderSourceValue(const SourceValue& value, SourceKind kind);

}  // namespace p2q
