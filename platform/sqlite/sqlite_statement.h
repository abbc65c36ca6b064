#pragma once
// One prepared statement of a SqliteDatabase (see sqlite_database.h for how texts are converted
// and which statements a connection keeps). It is finalized, or given back to its connection's
// kept statements, when it goes or at Finalize(), on every path; nothing of it may be used then.
//
//   SqliteStatement quota = library.Prepare("select * from 定额库 where 编号=?"_cp, {code});
//   if (quota.Found()) unit = quota.TextByName("单位"_cp);

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace p2q {

class SqliteDatabase;

// A statement that its connection keeps (see sqlite_database.h), with what it keeps for its uses.
struct SqliteKeptStatement {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
    std::vector<const std::string*> columnNames;  // the connection's converted names, filled at the first look-up
    std::vector<std::string> boundTexts;          // the UTF-8 of the texts bound, by position - 1
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement() { Finalize(); }
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // The result of preparing it (SQLITE_OK when prepared).
    int PrepareResult() const { return prepareResult_; }
    // Whether there is a statement: false after a failed preparation and after Finalize().
    bool Prepared() const { return statement_ != nullptr; }
    // SQLite's own statement, for tests and tools that drive it directly (null when not prepared).
    sqlite3_stmt* Handle() const { return statement_; }
    // The number of placeholders.
    int ParameterCount() const { return statement_ ? sqlite3_bind_parameter_count(statement_) : 0; }

    // Binding by 1-based position. A system text goes in as UTF-8; bytes go in as they are (copied,
    // or by BindBytesInPlace without a copy: the bytes must then stay until the next Step or Reset).
    // A value that cannot be bound (more values than placeholders) makes every later Step fail.
    void BindText(int position, std::string_view systemText);
    void BindBytes(int position, std::string_view bytes);
    void BindBytesInPlace(int position, std::string_view bytes);
    void BindInt64(int position, std::int64_t value);
    void BindDouble(int position, double value);
    void BindNull(int position);

    // Steps once: true when a row is current. Any other outcome (the end, an error, a statement that
    // was not prepared or bound) is false; Done() tells the end from an error.
    bool Step();
    // The first step of a single-row lookup: true when it yields a row.
    bool Found() { return Step(); }
    // Whether the last step ended the statement normally (SQLITE_DONE).
    bool Done() const { return lastStep_ == SQLITE_DONE; }
    // Runs a statement that returns no rows: true when prepared, bound and stepped to its end.
    bool Execute();
    // Back to before the first step, the values kept (for binding anew and stepping again).
    void Reset();
    // Finalizes it now, or gives it back to its connection reset and with its values cleared.
    void Finalize();

    // Result columns; names are known right after preparing, before any step.
    int ColumnCount() const;
    // The name of column `index` (below ColumnCount()) as a system text.
    const std::string& ColumnName(int index) const;
    // Zero-based index of the first column whose name, as a system text, equals `name` byte for
    // byte; -1 when there is none (or nothing was prepared).
    int IndexOf(std::string_view name) const;
    // The declared type of column `index` (null for a computed column).
    const char* DeclaredType(int index) const;
    // The storage class of column `index` on the current row (SQLITE_INTEGER, SQLITE_FLOAT, ...).
    int ColumnType(int index) const;

    // Values of the current row. Text converts the stored UTF-8 to a system text; Bytes gives the
    // stored bytes as they are (valid until the next step). Texts are empty and numbers 0 for NULL
    // and for an index the statement lacks.
    std::string Text(int index) const;
    std::string TextByName(std::string_view name) const { return Text(IndexOf(name)); }
    std::string_view Bytes(int index) const;
    int Int(int index) const;
    std::int64_t Int64(int index) const;
    double Double(int index) const;

    // Column `index` of the current row read at once, as Bytes, Int64 and Double read it: its
    // storage class (SQLITE_NULL for an index the statement lacks) and, by that class, its number or
    // its stored bytes (a blob's or a text's, valid until the next step). For reading every column
    // of many rows: one call instead of two or three.
    struct ColumnValue {
        int type = SQLITE_NULL;
        std::int64_t integer = 0;
        double real = 0;
        std::string_view bytes;
    };
    ColumnValue ValueAt(int index) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(const SqliteDatabase& database, sqlite3_stmt* statement, int prepareResult,
                    SqliteKeptStatement* kept);
    bool HasColumn(int index) const;
    // A kept statement's buffer for the place: what is bound from it stays until the place is bound
    // again (SQLite need not copy it), and the buffer is reused. Null when the statement is not kept.
    std::string* KeptBuffer(int position);

    const SqliteDatabase* database_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    SqliteKeptStatement* kept_ = nullptr;  // set while borrowed from the connection's kept statements
    int prepareResult_ = SQLITE_OK;
    int lastStep_ = SQLITE_OK;
    bool bound_ = true;
};

}  // namespace p2q
