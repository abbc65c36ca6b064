#pragma once
// The thin layer through which the project-database route talks to SQLite. Texts inside the
// system are code page 936; SQLite stores UTF-8. Every statement text, name and value is converted
// on its way in (AnsiToUtf8) and every column value and name on its way out (Utf8ToAnsi).
//
// Two statement patterns:
//  - lookup: LookupStatement prepares a query, binds every value as a UTF-8 text and finalizes
//    the statement when it goes out of scope (or at Finalize()), on every path;
//  - command: RunStatement runs a fixed statement with sqlite3_exec, or a statement with values
//    prepared, bound, stepped once (SQLITE_DONE is success) and finalized.
// Values taken from data are always bound, never written into the statement text; table and
// column names are part of the text (QuoteIdentifier for names that come from settings files).
// Nothing here shows a message: callers decide what a failure means.

#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace p2q {

// A UTF-8 text from SQLite as a system text; an empty text for null.
std::string Utf8ToAnsi(const char* utf8);
std::string Utf8ToAnsi(const unsigned char* utf8);
// A system text as UTF-8 for SQLite.
std::string AnsiToUtf8(std::string_view ansi);

// `name` (a system text) as an SQL identifier between double quotes, embedded quotes doubled, so
// that no text taken from a settings file can change what a statement does.
std::string QuoteIdentifier(std::string_view name);

// Zero-based index of the first result column of `statement` whose name, as a system text, equals
// `name` byte for byte; -1 for a null name, a statement without columns or no match. Works right
// after preparing, before any step.
int ColumnIndexByName(sqlite3_stmt* statement, const char* name);
int ColumnIndexByName(sqlite3_stmt* statement, const std::string& name);
// The value of column `index` of the current row as a system text; empty for NULL or an index
// that the statement does not have.
std::string ColumnText(sqlite3_stmt* statement, int index);
// The value of the column named `name`; empty when the statement has no such column.
std::string ColumnTextByName(sqlite3_stmt* statement, const std::string& name);

// A query prepared on one connection, its values bound in order as UTF-8 texts. Finalized when the
// object goes or at Finalize(); nothing of it may be used afterwards.
class LookupStatement {
public:
    // Prepares `sql` (a system text, converted to UTF-8) on `db` and binds `values` (system texts).
    LookupStatement(sqlite3* db, std::string_view sql, std::initializer_list<std::string_view> values = {});
    LookupStatement(sqlite3* db, std::string_view sql, const std::vector<std::string>& values);
    ~LookupStatement();
    LookupStatement(const LookupStatement&) = delete;
    LookupStatement& operator=(const LookupStatement&) = delete;

    // The result of sqlite3_prepare_v2 (SQLITE_OK when prepared).
    int PrepareResult() const { return prepareResult_; }
    bool Prepared() const { return statement_ != nullptr && prepareResult_ == SQLITE_OK; }
    // Every value was bound (false only for more values than the statement has placeholders).
    bool Bound() const { return bound_; }
    // Steps once: true when a row is current. Any other outcome (no row, an error, a statement
    // that failed to prepare or bind) is false; callers do not tell them apart.
    bool Step();
    // The first step of a single-row lookup: true when it was prepared and yields a row. It steps,
    // so call it once; use Step() to go on through the rows of a scan.
    bool Found() { return Step(); }

    std::string Text(int index) const { return ColumnText(statement_, index); }
    std::string TextByName(const std::string& name) const { return ColumnTextByName(statement_, name); }
    int Int(int index) const { return statement_ ? sqlite3_column_int(statement_, index) : 0; }
    int IndexOf(const std::string& name) const { return ColumnIndexByName(statement_, name); }
    // The statement itself (null after a failed preparation or after Finalize()).
    sqlite3_stmt* Handle() const { return statement_; }

    void Finalize();

private:
    void Prepare(sqlite3* db, std::string_view sql);
    void Bind(int position, std::string_view value);

    sqlite3_stmt* statement_ = nullptr;
    bool* cacheInUse_ = nullptr;  // set while borrowed from the connection's statement cache
    int prepareResult_ = SQLITE_OK;
    bool bound_ = true;
};

// Keeps the prepared statements of lookups and commands on `db` for reuse: a statement is reset
// and its values cleared when its user is done, instead of being finalized, so that an import of
// thousands of quotas does not prepare the same few texts over and over. What a caller sees is the
// same as with a fresh statement (results, result codes, the connection's error text). Only
// statements with values are kept (fixed texts carry their row numbers and are never the same
// twice); a statement that fails to prepare is never kept. ReleaseStatementCache finalizes them all and must come
// before sqlite3_close of `db`.
void EnableStatementCache(sqlite3* db);
void ReleaseStatementCache(sqlite3* db);

// Runs a fixed statement (no values) with sqlite3_exec on `db`; true on success.
bool RunStatement(sqlite3* db, std::string_view sql);
// Runs a statement with values: prepared on `db`, `values` bound in order as texts, stepped once;
// true when the step ends with SQLITE_DONE. Finalized on every path.
bool RunStatement(sqlite3* db, std::string_view sql, const std::vector<std::string>& values);

}  // namespace p2q
