#pragma once
// The source file's tables in an in-memory SQLite database, the mirror. Each of the tables that the
// imports read (QDGCLJK, DEGCLJK) is loaded when first asked for: typed as stored, rows in the order
// of the file, each row keeping where it lives in the file (its rowid indexes the table's
// locations). A table's detail indexes are built when asked for, before its first lookup. Texts are
// stored as their code-page-936 bytes, so that equality, grouping and ordering are byte by byte, as
// the system compares texts.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite/sqlite_database.h"
#include "source/mirror_functions.h"
#include "source/mirror_schema.h"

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
    // Builds the detail indexes of the loaded table `name` unless it has them. Throws Error naming
    // the file.
    void Index(std::string_view name);
    // The file has been rewritten: a table loaded later reads it anew.
    void FileChanged();

    // Sets `column` (its stored name) of row `rowid` of the loaded `table` to `text` (null: NULL).
    // Throws Error(Io) naming the table and row when the mirror fails.
    void Write(std::string_view table, const std::string& column, std::int64_t rowid, const std::string* text);
    // Throws Error(Io) with `what` and SQLite's reason, naming the file.
    [[noreturn]] void Fail(const std::string& what) const;

private:
    std::string file_;
    std::function<void()> pump_;
    std::unique_ptr<JetDatabase> jet_;  // the file as read; dropped once a table is loaded or it changed
    std::vector<std::string> tableNames_;
    std::unique_ptr<SqliteDatabase> database_;
    std::unique_ptr<MirrorFunctions> functions_;
    std::map<std::string, MirrorTable, std::less<>> tables_;
};

}  // namespace p2q
