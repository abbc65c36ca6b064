#pragma once
// The engine's error messages: Chinese text first (a system text, code page 936), English
// technical detail after it in parentheses, the file, table, field and record named where known.

#include <string>
#include <string_view>

#include "platform/error.h"

namespace p2q::px {

// "<file>: <chinese> (<detail>)" as an Error of `kind`.
Error MakeError(ErrorKind kind, std::string_view file, std::string_view chinese, std::string_view detail);

// A damaged or unreadable table file: Error(Format) "<file>: 表文件已损坏 (<detail>)".
[[noreturn]] void FailDamaged(std::string_view file, std::string_view detail);

// " 第 n 条记录" ("record n"), for messages about one record.
std::string RecordWords(std::size_t record_number);
// "字段 \"name\"", for messages about one field.
std::string FieldWords(std::string_view field_name);

}  // namespace p2q::px
