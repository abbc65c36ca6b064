#pragma once
// The one SQLite layer: a connection (SqliteDatabase) and its statements (SqliteStatement). It
// serves the source file's in-memory mirror, the project database and the rule library alike.
//
// Texts: statement texts and the names of tables and columns are system texts (code page 936).
// They are converted to UTF-8 on their way into SQLite and back on their way out, here and nowhere
// else. Values are either system texts, converted the same way (BindText, Text: the project
// database and the rule library store UTF-8), or bytes stored as they are (BindBytes, Bytes: the
// mirror keeps the code-page-936 bytes, so that equality and order are byte by byte). Values taken
// from data are always bound, never written into a statement text; names from settings files go
// in through QuoteIdentifier.
//
// Kept statements: a connection keeps every statement that has placeholders once it has been
// prepared, by its text, and hands it out again (reset, its values cleared) instead of preparing
// the same text anew, so that an import of thousands of rows does not prepare the same few texts
// over and over. What a caller sees is the same as with a fresh statement. A statement that fails
// to prepare, a fixed one (no placeholders: those carry their numbers in the text) and a second
// user of a text in use get a fresh statement of their own. The kept statements and the converted
// column names belong to the connection and go with it.
//
// Failures: opening throws Error; statements report through their results (Prepared, Step, Done,
// Execute, Run), and ErrorText() says why, in the system's code page. Nothing here shows a message.

#include <sqlite3.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/sqlite/sqlite_statement.h"
#include "platform/text/text_map.h"

namespace p2q {

// `name` (a system text) as an SQL identifier between double quotes, embedded quotes doubled, so
// that no text taken from a file can change what a statement does.
std::string QuoteIdentifier(std::string_view name);

class SqliteDatabase {
public:
    // The existing SQLite file at `path` (a system path; letter case of its parts ignored where the
    // exact name is missing), opened for reading and writing; never creates a file. Throws
    // Error(Io) naming the file and SQLite's reason when it cannot be opened or is not a database.
    static std::unique_ptr<SqliteDatabase> OpenExisting(std::string_view path);
    // A new, empty database in memory, used by one thread only. Throws Error(Io) when SQLite cannot
    // make one.
    static std::unique_ptr<SqliteDatabase> OpenInMemory();

    // Finalizes the kept statements and closes the connection; an open transaction is rolled back.
    // Every statement of the connection must be gone by then.
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // The connection, for what this layer does not wrap (functions, transaction state).
    sqlite3* Handle() const { return db_; }

    // Prepares `sql`, binding `texts` in order as system texts; see SqliteStatement for the
    // outcome (a statement that did not prepare reports it through PrepareResult()).
    SqliteStatement Prepare(std::string_view sql, std::initializer_list<std::string_view> texts = {});
    SqliteStatement Prepare(std::string_view sql, const std::vector<std::string>& texts);

    // Runs a fixed statement (several may be separated by ";"): true on success.
    bool Run(std::string_view sql);
    // Runs a statement with `texts` bound in order: true when it was prepared, bound and stepped to
    // its end (a statement that returns a row is not a command and fails).
    bool Run(std::string_view sql, const std::vector<std::string>& texts);
    // The same as Run(sql), throwing Error(Io) with `what` and ErrorText() on failure.
    void MustRun(std::string_view sql, std::string_view what);

    // SQLite's text for the last failure on this connection, as a system text.
    std::string ErrorText() const;
    // Throws Error(kind) with `what`, "：" and ErrorText().
    [[noreturn]] void Fail(std::string_view what, ErrorKind kind = ErrorKind::Io) const;

    // Lets window messages through now and then during long statements (every 10,000 steps of
    // SQLite's machine: a step over a source table's virtual table can cost microseconds), so that
    // the window stays painted; an empty pump stops it. What the pump
    // throws (a face that stops the command) interrupts the statement and is thrown again from the
    // call that ran it (Prepare, Run, Step, Execute), once SQLite has returned.
    void SetPump(std::function<void()> pump);
    // Runs `sql` as Run does, on a thread of its own while this thread turns the pump every 10 ms:
    // for a statement during which SQLite cannot call the pump, such as a commit, which writes and
    // syncs the whole file at once. Nothing else may use the connection meanwhile. What the pump
    // throws is thrown once the statement has ended (it is not interrupted).
    bool RunWhilePumping(std::string_view sql);
    // Ends the statement that another thread is running on this connection at its next step (it
    // fails as interrupted); nothing when none is running. Safe to call from any thread.
    void Interrupt() noexcept;
    // Runs the pump for SQLite; false (interrupt) when it threw, or threw before.
    bool PumpOnce() const;
    // Throws what the pump threw during the statement just run, if anything.
    void RethrowPumpFailure() const;

    // A column name as SQLite gives it (UTF-8, may be null), as a system text; each name is
    // converted once, as the same few names come back on every row of every lookup.
    const std::string& SystemName(const char* utf8) const;

private:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    friend class SqliteStatement;
    // SQLite's progress handler calling the pump every 10,000 steps, or none.
    void PumpDuringStatements(bool on);
    // Gives back a kept statement: reset, values cleared.
    static void GiveBack(SqliteKeptStatement& kept);

    sqlite3* db_ = nullptr;
    TextMap<SqliteKeptStatement> kept_;        // by statement text (a system text)
    mutable TextMap<std::string> names_;       // converted column names, by their UTF-8
    std::function<void()> pump_;
    mutable std::exception_ptr pumpFailure_;  // thrown by the pump, to be thrown again
};

}  // namespace p2q
