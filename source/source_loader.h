#pragma once
// The file side of the source connection: reading the source tables for the mirror, and writing
// changed values back into the file as one unit. The only part of source/ that knows the Jet
// engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "source/changed_rows.h"
#include "source/mirror_schema.h"
#include "source/source_rows.h"

namespace p2q {

class JetDatabase;

// The tables that the imports and the rule-set detection read; no other is loaded.
const std::vector<std::string>& SourceTablesToLoad();

// Reads the file at `path` (a system path). Throws Error naming the file when it is not a
// readable Jet 4 database. With `pump` set, the file is read on a thread of its own and `pump` is
// called every 10 ms meanwhile: a large file takes a good part of a second to read.
std::unique_ptr<JetDatabase> OpenSourceFile(const std::string& path, const std::function<void()>& pump = {});
// The names of the file's user tables.
std::vector<std::string> SourceTableNames(const JetDatabase& database);
// Whether the file has the table `name`.
bool SourceHasTable(const JetDatabase& database, const std::string& name);

// Reads table `name` of `database` into rows held in memory (rows in physical order; row n is rowid
// n + 1) and describes it in `table`, calling `pump` (when set) every few thousand rows. Throws
// Error naming the file.
std::unique_ptr<SourceRows> LoadSourceTable(const JetDatabase& database, const std::string& name, MirrorTable& table,
                                            const std::string& path, const std::function<void()>& pump);

// New values of one column of one table; rowids index table->locations.
struct SourceColumnChanges {
    const MirrorTable* table = nullptr;
    const std::string* column = nullptr;  // system text
    ChangedRows* rows = nullptr;
};

// A new copy of the source file with changes written into it, lying beside the file: it replaces
// the file only when committed, and is removed when it goes uncommitted.
class StagedSourceFile {
public:
    StagedSourceFile();
    ~StagedSourceFile();
    StagedSourceFile(const StagedSourceFile&) = delete;
    StagedSourceFile& operator=(const StagedSourceFile&) = delete;

    // The copy (a system path).
    std::string CopyPath() const;
    // Puts the copy in place of the file. Throws Error(Io) naming the file and the reason when it
    // cannot (the file was changed meanwhile, cannot be replaced); the file is then unchanged and
    // the copy removed.
    void Commit();

private:
    friend std::unique_ptr<StagedSourceFile> StageSourceChanges(const std::string&, const std::string&,
                                                                const std::vector<SourceColumnChanges>&,
                                                                const std::function<void()>&,
                                                                std::shared_ptr<JetDatabase>);
    struct Copy;
    std::unique_ptr<Copy> copy_;
};

// Writes every change into a new copy of the file at `path`, beside it, reading the file at
// `readFrom` (`path` itself, or a copy staged before, whose changes the new copy then holds too),
// or taking the bytes of `read`, that file as read already, when given; null when there is no
// change. Calls `pump` (when set) every few thousand changes. The rows are released as they are
// handed to the engine, so that they are not held twice. Throws Error naming the file and the
// reason when it cannot; nothing is left beside the file then.
std::unique_ptr<StagedSourceFile> StageSourceChanges(const std::string& path, const std::string& readFrom,
                                                     const std::vector<SourceColumnChanges>& changes,
                                                     const std::function<void()>& pump,
                                                     std::shared_ptr<JetDatabase> read = nullptr);

// Removes the copies of the file at `path` that runs of the import killed before their end left
// beside it ("<name>.p2q-<process>-<number>.tmp" that no run holds); nothing else. Never throws.
void RemoveAbandonedSourceCopies(const std::string& path);

// Calls `visit` with the text of column `column` of table `table` of the file at `path`, row by row
// in physical order, until it returns false or the rows end; null reads as empty text. Throws
// Error naming the file (and the table or column that is missing).
void ScanSourceColumn(const std::string& path, const std::string& table, const std::string& column,
                      const std::function<bool(const std::string&)>& visit);

}  // namespace p2q
