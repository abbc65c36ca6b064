#pragma once
// The Jet 4 engine: reading, updating and creating Access 2000-2003 database files.
//
// Reading:
//     JetDatabase db = JetDatabase::Open(path);          // whole file read and checked once
//     for (const std::string& name : db.TableNames()) …  // user tables, code page 936 names
//     const JetTableInfo& t = db.Table("QDGCLJK");        // columns: name, type, size, indexed
//     db.Scan("QDGCLJK", [&](const JetRowLocation& at, std::span<const JetValue> row) {
//         std::string text = JetValueText(row[2]);       // the platform's text of a value
//     });
// Rows come in physical order; `at` is stable and names the row in a later update.
//
// Updating (platform/jet/jet_update.h): JetUpdateBatch collects new values of text and memo
// columns for rows given by location, checks them all, and Commit() writes the whole file anew
// beside the original and renames it over, so the file is either untouched or fully updated.
//
// Creating (platform/jet/jet_writer.h): JetWriter builds a new database with tables and rows.
//
// A JetDatabase holds the whole file in memory and reads it as it was when opened; use it from one
// thread at a time (table definitions are read on first use).
//
// Errors are p2q::Error: Io when a file cannot be read or written, Format when a file is damaged
// or not Jet 4 (the message names the file and, where known, table, page and row), NotFound for a
// missing table or column, Refused for an update that would break the data.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/jet_types.h"

namespace p2q {

namespace jet {
class JetFile;
struct TableDef;
}  // namespace jet

struct JetTableInfo {
    std::string name;  // code page 936
    std::vector<JetColumn> columns;
    std::uint32_t rowCount = 0;  // as the table definition records it
    // Index of the column named `name` (exact, then ignoring case); -1 when there is none.
    int ColumnIndex(std::string_view name) const;
};

class JetDatabase {
public:
    // Opens and checks a file (native path, or a system path in code page 936). Fails with
    // Error(Io) when it cannot be read, Error(Format) when it is not a readable Jet 4 database.
    static JetDatabase Open(const std::filesystem::path& path);
    static JetDatabase OpenSystemPath(std::string_view path);
    // The same over bytes in memory (tests, fuzzing); `displayName` names them in messages.
    static JetDatabase FromBytes(std::string bytes, std::string displayName);

    JetDatabase(JetDatabase&&) noexcept;
    JetDatabase& operator=(JetDatabase&&) noexcept;
    ~JetDatabase();

    // The user tables' names in catalog order (system tables left out).
    std::vector<std::string> TableNames() const;
    bool HasTable(std::string_view name) const;
    // A table's definition (name matched exactly, then ignoring case). Fails with
    // Error(NotFound) when there is no such user table, Error(Format) when its definition is damaged.
    const JetTableInfo& Table(std::string_view name) const;

    using RowCallback = std::function<void(const JetRowLocation&, std::span<const JetValue>)>;
    // Calls `callback` for every row of the table in physical order, values in column order (as
    // Table(name).columns). Values view buffers that are reused for the next row. Fails like Table,
    // and with Error(Format) naming table, page and row where a row is damaged.
    void Scan(std::string_view name, const RowCallback& callback) const;

    // The file's name as messages show it.
    const std::string& DisplayName() const;
    const std::filesystem::path& Path() const;

    // For the update batch: the engine's view of the file and table.
    const jet::JetFile& File() const;
    // The file's bytes as read, given up for an update batch to change (JetUpdateBatch), which
    // then needs not read the file again; the database is of no further use.
    jet::JetFile TakeFile() &&;
    const jet::TableDef& Definition(std::string_view name) const;

private:
    struct Impl;
    explicit JetDatabase(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace p2q
