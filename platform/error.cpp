#include "platform/error.h"

#include "platform/text/codepage.h"

namespace p2q {

std::string SystemErrorText(int errnoValue) { return SystemErrorText(std::error_code(errnoValue, std::generic_category())); }

// The C library writes its texts in the encoding of the locale: UTF-8 (or plain ASCII) on Linux,
// the ANSI code page (936 on the systems served) on Windows.
std::string SystemErrorText(const std::error_code& code) {
#ifdef _WIN32
    return code.message();
#else
    return Cp936FromUtf8(code.message());
#endif
}

}  // namespace p2q
