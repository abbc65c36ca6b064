// Jet text decoding and encoding. Reading is hot (every text of every row), so code units go
// through a table filled from the code page converter instead of one converter call per value.

#include "platform/jet/jet_text.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/text/ascii.h"
#include "platform/text/codepage.h"

namespace p2q::jet {
namespace {

// For each BMP code unit its code page 936 bytes: low byte first, 0 in the high byte for a
// one-byte character. A unit is converted the first time it is met (a source's texts use a few
// thousand of the sixty thousand units; converting them all at the start cost tens of
// milliseconds), by whichever thread meets it: every thread stores the same bytes for it.
// Surrogates are not in the table; they go through the converter. Units below 0x80 are their own
// byte and are not looked up.
class Cp936Table {
public:
    std::uint16_t BytesOf(std::uint16_t unit) {
        std::atomic<std::uint32_t>& entry = entries_[unit];
        std::uint32_t known = entry.load(std::memory_order_relaxed);
        if (known == 0) {
            known = kKnown | Convert(unit);
            entry.store(known, std::memory_order_relaxed);
        }
        return static_cast<std::uint16_t>(known);
    }

private:
    static constexpr std::uint32_t kKnown = 0x10000;
    static std::uint16_t Convert(std::uint16_t unit) {
        const char16_t c = static_cast<char16_t>(unit);
        const std::string converted = Cp936FromUtf16(std::u16string_view(&c, 1));
        if (converted.size() == 1) return static_cast<unsigned char>(converted[0]);
        if (converted.size() == 2) {
            return static_cast<std::uint16_t>(static_cast<unsigned char>(converted[0]) |
                                              (static_cast<unsigned char>(converted[1]) << 8));
        }
        return '?';
    }
    std::array<std::atomic<std::uint32_t>, 0x10000> entries_{};
};

Cp936Table& Table() {
    static Cp936Table table;
    return table;
}

// Writes the bytes of `unit` at `at`; returns where the next go.
char* PutUnit(char* at, Cp936Table& table, std::uint16_t unit) {
    if (unit < 0x80) {
        *at++ = static_cast<char>(unit);
        return at;
    }
    const std::uint16_t b = table.BytesOf(unit);
    *at++ = static_cast<char>(b & 0xFF);
    if (b >> 8) *at++ = static_cast<char>(b >> 8);
    return at;
}

// Calls `put(at)` with room for `most` bytes behind `out`, which keeps the bytes up to where
// `put` returns.
template <typename Put>
void AppendAtMost(std::string& out, std::size_t most, Put put) {
    const std::size_t start = out.size();
    out.resize(start + most);
    char* const end = put(out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

bool HasSurrogate(std::string_view stored) {
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
        const auto high = static_cast<unsigned char>(stored[i + 1]);
        if (high >= 0xD8 && high <= 0xDF) return true;
    }
    return false;
}

void AppendPlain(std::string& out, std::string_view stored) {
    if (HasSurrogate(stored)) {
        std::u16string units(stored.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(stored[2 * i]) |
                                             (static_cast<unsigned char>(stored[2 * i + 1]) << 8));
        }
        out += Cp936FromUtf16(units);
        return;
    }
    Cp936Table& table = Table();
    AppendAtMost(out, stored.size(), [&](char* at) {  // at most two bytes a unit
        for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
            at = PutUnit(at, table,
                         static_cast<std::uint16_t>(static_cast<unsigned char>(stored[i]) |
                                                    (static_cast<unsigned char>(stored[i + 1]) << 8)));
        }
        return at;
    });
}

void AppendCompressed(std::string& out, std::string_view stored) {
    Cp936Table& table = Table();
    // At most two bytes a stored byte (a unit below 0x100 may take two in the code page).
    AppendAtMost(out, 2 * stored.size(), [&](char* at) {
        bool oneByte = true;
        std::size_t i = 2;
        while (i < stored.size()) {
            const auto b = static_cast<unsigned char>(stored[i]);
            if (b == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                at = PutUnit(at, table, b);
                ++i;
            } else if (i + 1 < stored.size()) {
                at = PutUnit(at, table,
                             static_cast<std::uint16_t>(b | (static_cast<unsigned char>(stored[i + 1]) << 8)));
                i += 2;
            } else {
                break;
            }
        }
        return at;
    });
}

}  // namespace

void AppendCp936FromStored(std::string& out, std::string_view stored) {
    if (stored.size() >= 2 && static_cast<unsigned char>(stored[0]) == 0xFF &&
        static_cast<unsigned char>(stored[1]) == 0xFE) {
        AppendCompressed(out, stored);
        return;
    }
    bool ascii = true;
    for (std::size_t i = 0; i + 1 < stored.size() && ascii; i += 2) {
        ascii = static_cast<unsigned char>(stored[i]) < 0x80 && stored[i + 1] == 0;
    }
    if (ascii) {
        const std::size_t start = out.size();
        out.resize(start + stored.size() / 2);
        for (std::size_t i = 0; i < stored.size() / 2; ++i) out[start + i] = stored[2 * i];
        return;
    }
    AppendPlain(out, stored);
}

std::string StoredFromCp936(std::string_view cp936, bool compress) {
    if (IsAscii(cp936)) {  // a code unit per byte, of the byte's value: no conversion (codes, numbers)
        std::string stored;
        if (compress && !cp936.empty() && cp936.find('\0') == std::string_view::npos) {
            stored.reserve(cp936.size() + 2);
            stored += "\xFF\xFE";
            stored += cp936;
            return stored;
        }
        stored.resize(cp936.size() * 2, '\0');
        for (std::size_t i = 0; i < cp936.size(); ++i) stored[2 * i] = cp936[i];
        return stored;
    }
    const std::u16string units = Utf16FromCp936(cp936);
    bool compressible = compress;
    for (char16_t c : units) {
        if (c == 0 || c > 0xFF) compressible = false;
    }
    std::string stored;
    if (compressible && !units.empty()) {
        stored.reserve(units.size() + 2);
        stored += '\xFF';
        stored += '\xFE';
        for (char16_t c : units) stored += static_cast<char>(c);
        return stored;
    }
    stored.resize(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        stored[2 * i] = static_cast<char>(units[i] & 0xFF);
        stored[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return stored;
}

std::size_t Utf16Length(std::string_view cp936) { return IsAscii(cp936) ? cp936.size() : Utf16FromCp936(cp936).size(); }

}  // namespace p2q::jet
