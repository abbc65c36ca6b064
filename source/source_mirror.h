#pragma once
// The source file's tables in an in-memory SQLite database, the mirror. Each of the tables that the
// imports read (QDGCLJK, DEGCLJK) is loaded when first asked for: its rows are held as the file
// gives them (source_rows.h), typed as stored, in the order of the file, each row keeping where it
// lives in the file (its rowid indexes the table's locations), and SQLite reads them as a virtual
// table (mirror_vtab.h) without a copy. Texts are held as their code-page-936 bytes, so that
// equality, grouping and ordering are byte by byte, as the system compares texts.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite/sqlite_database.h"
#include "source/changed_rows.h"
#include "source/mirror_functions.h"
#include "source/mirror_schema.h"
#include "source/mirror_vtab.h"
#include "source/source_rows.h"

namespace p2q {

class JetDatabase;

class SourceMirror {
public:
    // Reads the file at `file` (a system path) and makes an empty mirror; with `pump` set, the file
    // is read beside window messages (see SetPump). Throws Error naming the file when it is not a
    // readable source file.
    explicit SourceMirror(std::string file, std::function<void()> pump = {});
    ~SourceMirror();
    SourceMirror(const SourceMirror&) = delete;
    SourceMirror& operator=(const SourceMirror&) = delete;

    SqliteDatabase& Database() { return *database_; }
    // Prepares a statement whose values are all bound or literal, with exact lookups
    // (MirrorVirtualTables::PrepareWithExactLookups).
    SqliteStatement PrepareStatement(std::string_view sql);
    MirrorFunctions& Functions() { return *functions_; }
    // Lets window messages through now and then while a table loads or a long statement runs.
    void SetPump(std::function<void()> pump);

    // The names of the user tables of the file (system texts).
    const std::vector<std::string>& TableNames() const { return tableNames_; }
    // Whether `name` is a table that is loaded when asked for.
    static bool IsLoadable(std::string_view name);
    // The table `name` if loaded; null otherwise.
    const MirrorTable* Loaded(std::string_view name) const;
    // Loads the loadable table `name` from the file (read again if it has changed since); null when
    // the file has no such table. Throws Error naming the file.
    const MirrorTable* Load(std::string_view name);
    // With `keep`, the file as read stays after a table is loaded from it, for the write-back to
    // take (TakeFileRead) instead of reading the file again; without, it goes when the next table
    // is loaded.
    void KeepFileRead(bool keep);
    // The file as read, given up (null when it is not kept, or a table is loading from it).
    std::unique_ptr<JetDatabase> TakeFileRead();
    // The rows of the loaded table `table`, as its virtual table serves them.
    const SourceRows& Rows(const MirrorTable& table) const { return *rows_.at(table.name); }
    // Starts loading the loadable table `name` on a second thread, while the caller goes on with
    // other work; the next Load (of any table) takes it up, turning the pump while it waits. What
    // the loading met is thrown when `name` itself is asked for; a Load of another table drops a
    // failed loading, and `name` is read again when it is asked for. Nothing when a table is loading
    // already, when `name` is loaded or not loadable, or when the file has no such table.
    void Preload(std::string_view name);
    // Whether a table is loading on the second thread, not taken up yet.
    bool IsPreloading() const { return preloading_ != nullptr; }
    // The file has been rewritten: a table loaded later reads it anew.
    void FileChanged();

    // Sets `column` of row `rowid` of the loaded `table` to `text` (null: NULL), stored as SQLite
    // stores a text in a column of its declared type. Throws Error(Io) naming the table and row when
    // the mirror fails.
    void Write(const MirrorTable& table, const MirrorColumn& column, std::int64_t rowid, const std::string* text);
    // SourceRows::DistinctTexts of `column` of the loaded `table`.
    std::vector<std::string> DistinctTexts(const MirrorTable& table, const MirrorColumn& column);

    // The value for a row from its `from` column as text; null leaves the row alone. The text
    // pointed at must stay as it is until the call that asks for it returns.
    using ValueFor = std::function<const std::string*(std::string_view from)>;
    // Sets `column` of every row of `table` to valueFor(the row's `from` as text), asking once for
    // each run of equal texts, in the order of the rows (numbers rendered as `from` renders them);
    // rows whose `from` is null, or for which valueFor gives null, are left alone. Returns the rows
    // whose value changed, with their new values. What valueFor throws leaves every row as it was.
    ChangedRows SetValuesFrom(const MirrorTable& table, const MirrorColumn& column, const MirrorColumn& from,
                              const ValueFor& valueFor);
    // Throws Error(Io) with `what` and SQLite's reason, naming the file.
    [[noreturn]] void Fail(const std::string& what) const;

private:
    struct Preloading;
    // Waits for the table loading on the second thread and keeps it as loaded; what the loading met
    // is thrown when `wanted` is that table's name, else the loading is dropped.
    void TakePreloaded(std::string_view wanted);
    // Stops the loading on the second thread, if any, and waits until it has ended.
    void DropPreloaded() noexcept;
    // Keeps a table loaded from the file and serves its rows to SQLite; the file as read is let go.
    const MirrorTable& Keep(MirrorTable table, std::unique_ptr<SourceRows> rows);
    SourceRows& RowsOf(const MirrorTable& table);
    std::size_t IndexOf(const MirrorTable& table, const MirrorColumn& column) const;
    // A text as SQLite stores it in a column of `kind`: numbers where the declared type asks for them.
    SourceRows::Value StoredAs(SourceKind kind, const std::string& text);

    std::string file_;
    std::function<void()> pump_;  // the virtual tables call it; declared before the database
    std::unique_ptr<JetDatabase> jet_;  // the file as read; dropped once a table is loaded (unless
                                        // kept) or it changed
    bool keepFileRead_ = false;
    std::vector<std::string> tableNames_;
    std::map<std::string, MirrorTable, std::less<>> tables_;
    std::map<std::string, std::unique_ptr<SourceRows>, std::less<>> rows_;  // outlive the database
    std::unique_ptr<SqliteDatabase> database_;
    std::unique_ptr<MirrorFunctions> functions_;
    std::unique_ptr<MirrorVirtualTables> virtualTables_;
    std::unique_ptr<Preloading> preloading_;  // reads jet_ until taken up or dropped
};

}  // namespace p2q
