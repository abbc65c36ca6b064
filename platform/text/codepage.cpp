#include "platform/text/codepage.h"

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

std::string Utf8FromCp936(std::string_view cp936) {
    if (IsAscii(cp936)) return std::string(cp936);
    return Utf8FromUtf16(Utf16FromCp936(cp936));
}

std::string Cp936FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Cp936FromUtf16(Utf16FromUtf8(utf8));
}

}  // namespace p2q
