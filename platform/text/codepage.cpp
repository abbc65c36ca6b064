#include "platform/text/codepage.h"

#include <array>
#include <cstdint>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include "platform/error.h"
#include "platform/text/ascii.h"

namespace p2q {
namespace {

// Windows writes the default character "?" wherever a character has no mapping, in both
// directions (the code page's default Unicode character is U+003F too).
void ToUnicodeQuestionMark(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                           UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
    *error = U_ZERO_ERROR;
    static const UChar kQuestion[] = {u'?'};
    ucnv_cbToUWriteUChars(args, kQuestion, 1, 0, error);
}

void FromUnicodeQuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                             UChar32, UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, error);
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenCp936() {
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open("windows-936-2000", &error));
    if (U_FAILURE(error) || !converter) {
        throw Error(ErrorKind::Io, std::string("code page 936 converter unavailable: ") + u_errorName(error));
    }
    // Best-fit substitutes on the way into the code page, as WideCharToMultiByte does by default.
    ucnv_setFallback(converter.get(), true);
    ucnv_setToUCallBack(converter.get(), ToUnicodeQuestionMark, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(converter.get(), FromUnicodeQuestionMark, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) throw Error(ErrorKind::Io, "code page 936 converter cannot be configured");
    return converter;
}

UConverter* Cp936Converter() {
    thread_local ConverterPtr converter = OpenCp936();
    ucnv_reset(converter.get());
    return converter.get();
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
    std::u16string result(utf8.size(), u'\0');  // UTF-16 never needs more units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &error);
    if (U_FAILURE(error)) throw Error(ErrorKind::Invalid, std::string("UTF-8 conversion failed: ") + u_errorName(error));
    result.resize(static_cast<std::size_t>(length));
    return result;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
    std::string result(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &length,
                       reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                       0xFFFD, nullptr, &error);
    if (U_FAILURE(error)) throw Error(ErrorKind::Invalid, std::string("UTF-16 conversion failed: ") + u_errorName(error));
    result.resize(static_cast<std::size_t>(length));
    return result;
}

}  // namespace

std::u16string Utf16FromCp936(std::string_view cp936) {
    if (IsAscii(cp936)) return std::u16string(cp936.begin(), cp936.end());
    std::u16string result(cp936.size(), u'\0');  // one unit per byte at most
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(Cp936Converter(), reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                      cp936.data(), static_cast<int32_t>(cp936.size()), &error);
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) {
        throw Error(ErrorKind::Invalid, std::string("code page 936 conversion failed: ") + u_errorName(error));
    }
    result.resize(static_cast<std::size_t>(length));
    return result;
}

std::string Cp936FromUtf16(std::u16string_view utf16) {
    if (IsAscii(utf16)) return std::string(utf16.begin(), utf16.end());
    std::string result(utf16.size() * 2 + 2, '\0');  // at most two bytes per unit
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(Cp936Converter(), result.data(), static_cast<int32_t>(result.size()),
                        reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &error);
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) {
        throw Error(ErrorKind::Invalid, std::string("code page 936 conversion failed: ") + u_errorName(error));
    }
    result.resize(static_cast<std::size_t>(length));
    return result;
}

namespace {

// The UTF-8 of every two-byte character of the code page, as the converter gives it, so that the
// common text (ASCII and well-formed characters) converts by table, without the converter's
// detour through UTF-16. Anything else (a byte that starts no character, a character cut off or
// without a mapping) leaves the whole text to the converter.
class DoubleByteTable {
public:
    DoubleByteTable() {
        // Every pair, each on a line of its own, in one call to the converter.
        std::string pairs;
        pairs.reserve(kLeads * kTrails * 3);
        for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
            for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
                pairs += static_cast<char>(lead);
                pairs += static_cast<char>(trail);
                pairs += '\n';
            }
        }
        const std::u16string wide = Utf16FromCp936(pairs);
        std::size_t at = 0;
        for (std::size_t index = 0; index < entries_.size(); ++index) {
            const std::size_t end = wide.find(u'\n', at);
            if (end == std::u16string::npos) break;
            const std::u16string_view one(wide.data() + at, end - at);
            at = end + 1;
            const char16_t unit = one.size() == 1 ? one[0] : u'?';
            if (unit == u'?' || unit < 0x80 || (unit >= 0xD800 && unit <= 0xDFFF)) continue;  // not one character
            Entry& entry = entries_[index];
            if (unit < 0x800) {
                entry.bytes[0] = static_cast<char>(0xC0 | (unit >> 6));
                entry.bytes[1] = static_cast<char>(0x80 | (unit & 0x3F));
                entry.size = 2;
            } else {
                entry.bytes[0] = static_cast<char>(0xE0 | (unit >> 12));
                entry.bytes[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                entry.bytes[2] = static_cast<char>(0x80 | (unit & 0x3F));
                entry.size = 3;
            }
        }
    }

    // The UTF-8 of `cp936`, or false when the converter must do it.
    bool Convert(std::string_view cp936, std::string& utf8) const {
        utf8.resize(cp936.size() / 2 * 3 + cp936.size() % 2);  // a pair takes 3 bytes at most
        char* out = utf8.data();
        const auto* in = reinterpret_cast<const unsigned char*>(cp936.data());
        const auto* const last = in + cp936.size();
        while (in < last) {
            if (*in < 0x80) {
                *out++ = static_cast<char>(*in++);
                continue;
            }
            if (last - in < 2 || *in < kFirstLead || *in > kLastLead || in[1] < kFirstTrail || in[1] > kLastTrail) {
                return false;
            }
            const Entry& entry = entries_[(in[0] - kFirstLead) * kTrails + (in[1] - kFirstTrail)];
            if (entry.size == 0) return false;
            for (unsigned i = 0; i < entry.size; ++i) *out++ = entry.bytes[i];
            in += 2;
        }
        utf8.resize(static_cast<std::size_t>(out - utf8.data()));
        return true;
    }

private:
    static constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE, kFirstTrail = 0x40, kLastTrail = 0xFE;
    static constexpr unsigned kLeads = kLastLead - kFirstLead + 1, kTrails = kLastTrail - kFirstTrail + 1;
    struct Entry {
        char bytes[3] = {};
        std::uint8_t size = 0;  // 0: left to the converter
    };
    std::array<Entry, kLeads * kTrails> entries_{};
};

}  // namespace

void Utf8FromCp936(std::string_view cp936, std::string& utf8) {
    if (IsAscii(cp936)) {
        utf8.assign(cp936);
        return;
    }
    static const DoubleByteTable table;
    if (!table.Convert(cp936, utf8)) utf8 = Utf8FromUtf16(Utf16FromCp936(cp936));
}

std::string Utf8FromCp936(std::string_view cp936) {
    std::string utf8;
    Utf8FromCp936(cp936, utf8);
    return utf8;
}

std::string Cp936FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Cp936FromUtf16(Utf16FromUtf8(utf8));
}

}  // namespace p2q
