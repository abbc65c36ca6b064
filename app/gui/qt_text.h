#pragma once
// System texts (code page 936) to and from Qt's strings, the one crossing point of the window.

#include <QString>
#include <string>
#include <string_view>

#include "platform/text/codepage.h"

namespace p2q {

inline QString QtText(std::string_view systemText) {
    return QString::fromStdString(Utf8FromCp936(systemText));
}

inline std::string SystemText(const QString& text) { return Cp936FromUtf8(text.toStdString()); }

}  // namespace p2q
