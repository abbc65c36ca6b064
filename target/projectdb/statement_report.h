#pragma once
// The statement failure report of the resource lookups: one line on standard output, never shown
// to the user. Its text is fixed in code page 936 as
//   准备失败，错误码:<result of sqlite3_prepare_v2>，错误原因:<sqlite3_errmsg>/n
// ending in the two characters "/n" and no line break. Standard output is UTF-8 here, so the
// default sink writes the text converted to UTF-8; tests replace the sink to capture the text.

#include <functional>
#include <string>

#include "platform/sqlite/sqlite_database.h"

namespace p2q {

// Receives the report as a system text (code page 936).
using StatementReportSink = std::function<void(const std::string& report)>;

// Installs `sink` (an empty one restores standard output) and returns the one it replaces.
StatementReportSink SetStatementReportSink(StatementReportSink sink);

// The report text for `prepareResult` (0 when the statement was prepared and only the row was
// missing) and the last error text of `database`.
std::string StatementFailureText(int prepareResult, const SqliteDatabase& database);

// Sends StatementFailureText to the installed sink.
void ReportStatementFailure(int prepareResult, const SqliteDatabase& database);
// Sends a report made earlier with StatementFailureText.
void ReportStatementFailure(const std::string& report);

}  // namespace p2q
