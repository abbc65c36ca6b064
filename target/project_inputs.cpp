#include "target/project_inputs.h"

#include <array>
#include <filesystem>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q {

namespace {

// Names a file of the Windows file systems cannot take whatever follows them.
bool IsDeviceName(const std::string& utf8) {
    std::string base = utf8.substr(0, utf8.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    static const std::array<const char*, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (const char* name : plain) {
        if (base == name) return true;
    }
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

// What makes `number` no folder name (system text), or empty.
std::string WhatIsWrong(std::string_view number) {
    // Checked in UTF-8, where every byte below 0x80 is a character of its own: in code page 936
    // the second byte of a character may look like "\" or "|".
    const std::string utf8 = Utf8FromCp936(number);
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "不能包含控制字符（如制表符、换行）"_cp;
    }
    if (utf8.find_first_of("\\/:*?\"<>|") != std::string::npos) {
        return "文件名不能包含下列任何字符：\\ / : * ? \" < > |"_cp;
    }
    if (utf8 == "." || utf8 == "..") return "不能是“.”或“..”"_cp;
    if (utf8.back() == ' ' || utf8.back() == '.') return "不能以空格或“.”结尾"_cp;
    if (IsDeviceName(utf8)) return "这是系统保留的设备名"_cp;
    if (NativePath(number).native().size() > 255) return "太长（文件夹名最长 255 字节）"_cp;
    return {};
}

}  // namespace

std::string SavePathRefusal(std::string_view savePath) {
    if (savePath.empty() || !DirectoryExists(savePath)) return "请选择清单工程保存路径!"_cp;
    return {};
}

std::string ProjectNumberRefusal(std::string_view projectNumber) {
    if (Trim(projectNumber).empty()) return "请输入清单文件名（工程号）!"_cp;
    const std::string wrong = WhatIsWrong(projectNumber);
    if (wrong.empty()) return {};
    return "文件名（工程号）“"_cp + std::string(projectNumber) + "”不能用作工程文件夹名："_cp + wrong +
           "。\r\n请重新输入文件名（工程号）！"_cp;
}

std::string ProjectInputRefusal(std::string_view savePath, std::string_view projectNumber) {
    std::string refusal = SavePathRefusal(savePath);
    if (refusal.empty()) refusal = ProjectNumberRefusal(projectNumber);
    return refusal;
}

}  // namespace p2q
