#pragma once
// The source file connection (ConnPKPM). The .tdb is read when the first statement needs it; its
// tables QDGCLJK and DEGCLJK are loaded when a statement first names them, held in memory and
// served to an in-memory SQLite database, the mirror, as virtual tables (source_mirror.h), and
// every source statement runs on the mirror with its values bound (source_query.h). The two
// write-backs (bill codes, order keys) change the mirror at once and reach the file together, as
// one unit (source_write_back.h): on a thread of their own they go into a new copy beside the
// file, and that copy replaces the file only when the run that made them has succeeded
// (CommitWriteBacks); a run that does not succeed drops it, and the file stays byte for byte as it
// was. A file that cannot take them does not stop an import that does not depend on it: the
// mirror keeps the changes, and SourceNote() says once why the file was left unchanged.
//
// States, and the calls that move between them (a call that waits says for what):
//
//   state        call                                    next state
//   -----------  --------------------------------------  ------------------------------------------
//   set          SetFile(path)                           set: pointed at the file, nothing read
//   set          Open(), or TableNames(), Mirror(),      open: the file read, the mirror made,
//                Table() (any call that needs the file)  no table loaded
//   open         Preload(name)                           open, the table loading on a thread (in
//                                                        state set: set, the table to load as soon
//                                                        as a call reads the file)
//   open         Table(name) of a table not loaded yet   open, the table loaded. Waits for a write
//                                                        started, and for a table loading
//   open         SetValue(), SetValuesFrom()             open, with changes kept for the file
//   open         StageWriteBacks()                       writing: a thread writes the kept changes
//                                                        into a copy beside the file; statements on
//                                                        the mirror go on. Waits for a write
//                                                        started before
//   writing      FinishWriteBacks(), SourceNote()        staged (or open, when the file cannot take
//                                                        the changes). Wait for the write, letting
//                                                        window messages through
//   open,        CommitWriteBacks()                      open: stages what is still kept, waits for
//   writing,                                             the copy (letting messages through) and
//   staged                                               puts it in place of the file
//   any          DropWriteBacks(), Close(), SetFile()    open (set after Close, SetFile). Wait for a
//                                                        write started, without letting messages
//                                                        through; the copy and the changes not
//                                                        committed are dropped, the file unchanged
//   any          destructor                              gone. Waits and drops like Close(); what
//                                                        such a write threw is lost then

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite/sqlite_database.h"
#include "source/mirror_schema.h"
#include "source/source_value.h"
#include "source/source_write_back.h"

namespace p2q {

class SourceMirror;
class SourceRows;

class SourceConnection {
public:
    SourceConnection();
    ~SourceConnection();
    SourceConnection(const SourceConnection&) = delete;
    SourceConnection& operator=(const SourceConnection&) = delete;

    // Points the connection at a source file (a system path); nothing is read until a statement
    // needs it. Closes first (see Close()) and forgets the note of the file before.
    void SetFile(std::string_view path);
    // Lets window messages through now and then while a table loads, a long statement runs or a
    // write-back is awaited; only on the thread that sets it (see details_ahead.h).
    void SetPump(std::function<void()> pump);
    const std::string& File() const { return file_; }

    // Reads the file and makes the mirror, when not done yet. Throws Error naming the file when it
    // is not a readable source file.
    void Open();
    // Waits for a write-back started, then drops the mirror and the changes not written. Throws,
    // once everything is closed, what that write threw besides a file that could not take the
    // changes (that failure goes into SourceNote()).
    void Close();

    // The names of the user tables of the file (system texts), opening it when needed.
    std::vector<std::string> TableNames();
    // The mirror, opened when needed.
    SqliteDatabase& Mirror();
    // Prepares on the mirror, opened when needed, a statement whose values are all bound or
    // literal: its lookups need no second check by SQLite (MirrorVirtualTables::PrepareWithExactLookups).
    SqliteStatement PrepareStatement(std::string_view sql);
    // The loaded table `name` (system text), loaded when needed; null when the file has no such
    // table or it is not one the imports read. Throws Error naming the file.
    const MirrorTable* Table(std::string_view name);
    // The rows of `table`, a table that Table() gave: what its virtual table serves.
    const SourceRows& Rows(const MirrorTable& table);
    // Starts loading the table `name` on a second thread, so that the caller's other work (preparing
    // the project, the library) runs meanwhile; the next Table() call takes it up, letting window
    // messages through while it waits, and throws what the loading met when it asks for that table.
    // Before the file is read, the loading starts as soon as a call reads it (reading it, and its
    // errors, stay with the first call that needs it); nothing while a write is under way (a table
    // is read as the write leaves the file).
    void Preload(std::string_view name);
    // Whether a table is loading on the second thread, not taken up yet.
    bool Preloading() const;

    // Sets `column` of row `rowid` of `table` in the mirror from `old` (the value stored there) to
    // `value`, and keeps the change for the file; nothing happens when the two are equal. Throws
    // Error(NotFound) for a table or column the file lacks, Error(Io) on a mirror failure.
    void SetValue(std::string_view table, std::string_view column, std::int64_t rowid, const SourceValue& old,
                  const SourceValue& value);
    // Sets `column` of every row of `table` to valueFor(the row's `fromColumn` as text), in one
    // walk over the table in the order of its rows, asking once for each run of equal texts; rows
    // whose `fromColumn` is null, or for which valueFor gives null, are left alone. Keeps the rows
    // whose value changes for the file. The texts valueFor points at must stay as they are until
    // the call returns. Throws like SetValue, and what valueFor throws (the mirror is then
    // unchanged).
    using ValueFor = std::function<const std::string*(std::string_view from)>;
    void SetValuesFrom(std::string_view table, std::string_view column, std::string_view fromColumn,
                       const ValueFor& valueFor);

    // The texts `column` of `table` holds (the table loaded when needed), each once, in the order of
    // the rows that first hold them; nulls and numbers left out. Throws like SetValue.
    std::vector<std::string> DistinctTexts(std::string_view table, std::string_view column);

    // For an import that writes back into the file: the file as read stays in memory after its
    // tables are loaded, and the first write started (StageWriteBacks) takes its bytes instead of
    // reading the file again. Until Close() or SetFile().
    void KeepFileForWriteBack();
    // Starts writing the changes kept so far into a new copy beside the file, on a thread of its
    // own: the statements on the mirror go on meanwhile (the write reads only the file and the kept
    // changes). The copy waits for CommitWriteBacks(). See the state table for what waits for it.
    void StageWriteBacks();
    // Waits for a write started (letting window messages through); true when none was running or
    // its copy is staged, otherwise false with the reason added to SourceNote() (the file keeps
    // none of the changes then). Rethrows what the write threw besides a file that could not take
    // the changes.
    bool FinishWriteBacks();
    // Puts every change kept or staged into the file as one unit: true when done or there was none.
    // On failure the file stays as it was, the mirror keeps the changes, false is returned and the
    // reason is added to SourceNote(). Rethrows like FinishWriteBacks().
    bool CommitWriteBacks();
    // Drops the changes not committed, staged or kept (waiting for a write started, without letting
    // messages through): the file stays as it was. Never throws.
    void DropWriteBacks() noexcept;
    // Empty, or why the source file was left unchanged (a system text for the user); waits for a
    // write still running, as FinishWriteBacks() does.
    const std::string& SourceNote();

private:
    // The column of a loaded table (letter case ignored), and the table in `*tableOf` when given;
    // throws Error(NotFound) naming table and column.
    const MirrorColumn& ColumnOf(std::string_view table, std::string_view column,
                                 const MirrorTable** tableOf = nullptr);

    std::string file_;
    std::string preloadOnOpen_;  // the table to load once the file is read
    bool keepFileForWriteBack_ = false;
    // The column SetValue wrote last, as found in the mirror (whose tables stay until it closes).
    struct SetColumn {
        std::string table, column;
        const MirrorTable* loaded = nullptr;
        const MirrorColumn* stored = nullptr;
    } setColumn_;
    std::function<void()> pump_;
    std::unique_ptr<SourceMirror> mirror_;
    // Declared after the mirror, so that it goes first: a write still running reads the mirror's
    // tables.
    SourceWriteBack writeBack_;
};

}  // namespace p2q
