#pragma once
// Helpers of the project-database tests: SQLite files made from SQL text, rows read back as
// UTF-8, a message recorder, and a capture of the statement failure report.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_database.h"
#include "platform/ui/ui.h"
#include "target/projectdb/statement_report.h"

namespace p2q::test {

// A new SQLite file at `file` holding what `sqlUtf8` creates; throws when the SQL fails.
void MakeDatabase(const std::filesystem::path& file, const std::string& sqlUtf8);

// Every row of `sqlUtf8` on `db` (or on the file), each column as UTF-8 text ("<null>" for NULL).
using Rows = std::vector<std::vector<std::string>>;
Rows QueryRows(sqlite3* db, const std::string& sqlUtf8);
Rows QueryRows(const SqliteDatabase* db, const std::string& sqlUtf8);
Rows QueryRows(const std::filesystem::path& file, const std::string& sqlUtf8);

// Tables of a rule library database and of a project template, as the route expects them.
extern const char* const kLibrarySchemaSql;
extern const char* const kProjectSchemaSql;

// A rule library folder `folder` (created) with 建筑2013.DB (schema plus `librarySql`), 工程库.DB,
// 000.GC and Setup.ini (`setupIniUtf8`, stored as code page 936).
void MakeRuleLibrary(const std::filesystem::path& folder, const std::string& librarySql,
                     const std::string& setupIniUtf8);

// The system path (code page 936) of a native path.
std::string SystemPathOf(const std::filesystem::path& path);

// Records plain messages, converted to UTF-8 for readable assertions.
class RecordingMessages : public MessageSink {
public:
    void InformationBox(const std::string& text, const std::string& caption) override;
    void PlainMessage(const std::string& text) override;
    void ErrorMessage(const std::string& text) override;
    std::vector<std::string> messages;  // UTF-8
};

// Captures the statement failure reports (as code page 936 text) while it lives.
class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;
    std::string text;  // every report, concatenated, code page 936
private:
    StatementReportSink previous_;
};

}  // namespace p2q::test
