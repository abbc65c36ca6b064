#pragma once
// The values the Jet engine hands out and takes in: column types, column descriptions, typed
// values and the stable location of a row.

#include <cstdint>
#include <string>
#include <string_view>

namespace p2q {

// Column type codes as stored in the file.
enum class JetType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,   // 16-bit
    Long = 0x04,      // 32-bit
    Currency = 0x05,  // 64-bit, scaled by 10,000
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,  // days since 1899-12-30, as a double
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Decimal = 0x10,
};

// Whether the type is a known one (a file may hold others; they read as bytes).
bool IsKnownJetType(std::uint8_t code);
// Bytes a value of a fixed-width type takes in a row (17 for Decimal); 0 for Boolean (kept in the
// null mask), the variable-length types and unknown ones.
std::uint16_t JetFixedWidth(JetType type);
// The type's name for messages and dumps ("Text", "Memo", "Long", ...).
std::string_view JetTypeName(JetType type);

struct JetColumn {
    std::string name;             // code page 936
    JetType type = JetType::Text;
    std::uint16_t size = 0;       // declared size in bytes (Text: 2 per character; 0 for long values)
    std::uint16_t number = 0;     // column number (null mask bit)
    std::uint16_t varIndex = 0;   // position among the variable-length columns
    std::uint16_t fixedOffset = 0;
    std::uint8_t precision = 0;   // Decimal only
    std::uint8_t scale = 0;       // Decimal only
    bool fixed = false;
    bool nullable = true;
    bool compressedUnicode = false;
    bool indexed = false;         // covered by at least one index
    // Declared size of a Text column in characters (the size Access shows).
    std::uint16_t TextLength() const { return static_cast<std::uint16_t>(size / 2); }
};

// Where a row lives: the page and slot of its home slot. A row that Access moved elsewhere keeps
// its home slot (which then points at the data), so the location stays valid for updates.
struct JetRowLocation {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
    friend bool operator==(const JetRowLocation&, const JetRowLocation&) = default;
};

enum class JetValueKind : std::uint8_t { Null, Integer, Floating, Text, Bytes };

// One value of a row, typed. Text is code page 936; `bytes` views memory owned by the reader and
// stays valid until the scan callback returns.
struct JetValue {
    JetValueKind kind = JetValueKind::Null;
    JetType type = JetType::Text;  // the column's type, which decides how the value renders
    std::int64_t integer = 0;      // Integer; for Currency the stored amount x 10,000
    double floating = 0;           // Floating (Single, Double, DateTime, Currency, Decimal)
    bool single = false;           // Floating came from a 4-byte single
    std::string_view bytes;        // Text (code page 936) or Bytes

    bool IsNull() const { return kind == JetValueKind::Null; }
};

// The value as the platform renders it as text (code page 936): integers in decimal, doubles in
// the general format with 15 significant digits, singles with 7, currency with up to 4 decimals,
// booleans "True"/"False", dates as yyyy-mm-dd hh:nn:ss, binary as its bytes, null as "".
std::string JetValueText(const JetValue& value);
// The same, appended to `out` (no allocation when `out` has room).
void AppendJetValueText(std::string& out, const JetValue& value);

}  // namespace p2q
