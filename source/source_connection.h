#pragma once
// The source file connection (ConnPKPM). The .tdb is read when the first statement needs it, and
// each of its tables QDGCLJK and DEGCLJK is loaded into an in-memory SQLite database (the mirror)
// when a statement first names it: typed as stored, each row keeping where it lives in the file
// (its rowid indexes the table's locations). Every source statement runs on the mirror with its
// values bound.
//
// Texts in the mirror are stored as their code-page-936 bytes, so equality, grouping and ordering
// are byte by byte, as the system compares texts. Table and column names in the mirror are UTF-8.
//
// The two write-backs (bill codes, order keys) change the mirror at once through SetValue and reach
// the file together at CommitWriteBacks: the file is either unchanged or fully updated. A file that
// cannot be written does not stop an import that does not depend on it: the mirror keeps the
// change, and SourceNote() says once why the file was left unchanged.

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite/sqlite_database.h"
#include "source/changed_rows.h"
#include "source/source_value.h"

namespace p2q {

class JetDatabase;
struct DerivedValues;

// Where a loaded row lives in the file.
struct RowLocation {
    std::uint32_t page = 0;
    std::uint16_t row = 0;
};

struct MirrorColumn {
    std::string name;  // system text
    SourceKind kind = SourceKind::Text;
};

struct MirrorTable {
    std::string name;  // system text
    std::vector<MirrorColumn> columns;
    std::vector<RowLocation> locations;  // by rowid - 1
    bool indexed = false;                // whether its detail indexes have been built
    // The column named `name`, letter case ignored as the source engine ignores it; null when none.
    const MirrorColumn* Column(std::string_view name) const;
};

class SourceConnection {
public:
    SourceConnection();
    ~SourceConnection();
    SourceConnection(const SourceConnection&) = delete;
    SourceConnection& operator=(const SourceConnection&) = delete;

    // Points the connection at a source file (a system path); nothing is read until a statement
    // needs it. An open connection is closed first.
    void SetFile(std::string_view path);
    // Lets window messages through now and then while a table loads or a long statement runs.
    void SetPump(std::function<void()> pump);
    const std::string& File() const { return file_; }
    bool IsOpen() const { return mirror_ != nullptr; }

    // Loads the file (when not loaded yet). Throws Error naming the file when it is not a readable
    // source file.
    void Open();
    // Drops the mirror; write-backs not committed are dropped with it.
    void Close();

    // The names of the user tables of the file (system texts), opening it when needed.
    std::vector<std::string> TableNames();
    // The mirror, opened when needed.
    SqliteDatabase& Mirror();
    // The loaded table `name` (system text); null when the file has no such table.
    const MirrorTable* Table(std::string_view name);

    // Builds the detail indexes of the loaded table `name` unless it has them; nothing for a table
    // the file lacks. Statements that look rows up call it first; a walk that edits a table comes
    // before them, so that its changes need not keep the indexes up to date row by row.
    void IndexTable(std::string_view name);

    // Sets `column` of row `rowid` of `table` in the mirror from `old` (the value stored there) to
    // `value`, and keeps the change for the file; nothing happens when the two are equal. Throws
    // Error on a mirror failure.
    void SetValue(std::string_view table, std::string_view column, std::int64_t rowid, const SourceValue& old,
                  const SourceValue& value);
    // Sets `column` of every row of `table` to valueFor(the row's `fromColumn` as text), in one
    // statement over the table in the order of its rows; rows whose `fromColumn` is null, or for
    // which valueFor gives null, are left alone. Keeps the rows whose value changes for the file.
    // The texts valueFor points at must stay as they are until the call returns. Throws Error on
    // a mirror failure, and what valueFor throws.
    using ValueFor = std::function<const std::string*(std::string_view from)>;
    void SetValuesFrom(std::string_view table, std::string_view column, std::string_view fromColumn,
                       const ValueFor& valueFor);

    // Writes the kept changes into the file as one unit; true when written or nothing was kept.
    // On failure the file stays as it was, the mirror keeps the changes, false is returned and the
    // reason is added to SourceNote().
    bool CommitWriteBacks();
    // The same, on a thread of its own: the statements on the mirror go on meanwhile (the write
    // reads only the file and the kept changes). Loading another table, closing, another commit
    // and SourceNote() wait for it first.
    void CommitWriteBacksInBackground();
    // Waits for a write started in the background (letting window messages through); true when
    // none was running or it succeeded, otherwise false with the reason added to SourceNote().
    // Rethrows what the write threw besides Error.
    bool FinishWriteBacks();
    // Empty, or why the source file was left unchanged (a system text for the user); waits for a
    // write still running.
    const std::string& SourceNote();

private:
    // The changes kept for one column of one table.
    struct PendingColumn {
        std::string table;
        std::string column;
        ChangedRows rows;
    };
    PendingColumn& PendingFor(std::string_view table, std::string_view column);
    // The kept statement that writes one column of one table by rowid.
    struct ColumnStatements {
        std::string table;
        std::string column;
        SqliteStatement write;
    };
    ColumnStatements& StatementsFor(std::string_view table, std::string_view column);
    // The column of a loaded table (letter case ignored); throws Error naming table and column.
    const MirrorColumn& ColumnOf(std::string_view table, std::string_view column);
    // Throws Error(Io): `what` failed on the mirror.
    [[noreturn]] void FailMirror(const std::string& what) const;

    std::string file_;
    std::function<void()> pump_;
    std::unique_ptr<JetDatabase> database_;  // the file as read; dropped once the file has changed
    std::unique_ptr<SqliteDatabase> mirror_;
    std::vector<std::string> tableNames_;
    std::map<std::string, MirrorTable, std::less<>> tables_;
    std::vector<PendingColumn> pending_;
    std::vector<ColumnStatements> columnStatements_;
    std::string sourceNote_;
    std::future<std::string> writing_;  // a write-back in the background: its failure, or empty
    DerivedValues* derived_ = nullptr;  // the SetValuesFrom call in progress, for its SQL functions
};


}  // namespace p2q
