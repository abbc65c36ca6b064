/*
 * Builds error messages: MakeError joins the parts into one Error and returns it for the caller to
 * throw, FailDamaged throws one itself, and RecordWords and FieldWords give pieces for callers to
 * insert.
 */
#include "platform/paradox/px_messages.h"

#include "platform/text/codepage.h"

namespace p2q::px {

Error MakeError(ErrorKind kind, std::string_view file, std::string_view chinese, std::string_view detail) {
    std::string message(file);
    message += ": ";
    message += chinese;
    if (!detail.empty()) {
        message += " (";
        message += detail;
        message += ")";
    }
    return Error(kind, message);
}

void FailDamaged(std::string_view file, std::string_view detail) {
    // Converted once, on the first call, and kept for the later ones.
    static const std::string kDamaged = "表文件已损坏"_cp;
    throw MakeError(ErrorKind::Format, file, kDamaged, detail);
}

std::string RecordWords(std::size_t record_number) {
    static const std::string kBefore = "第 "_cp;
    static const std::string kAfter = " 条记录"_cp;
    return kBefore + std::to_string(record_number) + kAfter;
}

std::string FieldWords(std::string_view field_name) {
    static const std::string kField = "字段 "_cp;
    return kField + "\"" + std::string(field_name) + "\"";
}

}  // namespace p2q::px
