#pragma once
// Whole-table operations, as the legacy route rebuilds a library table: create, empty, copy the
// records of one table into another, delete and rename a table with all its companion files.
// Tables are named by folder and name ("资源库" or "资源库.DB"), letter case of files ignored.
// Errors are p2q::Error naming the files: NotFound (no such table), Refused (a table that would be
// damaged or overwritten), Io (a file that cannot be written, removed or renamed).

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/paradox/px_table.h"
#include "platform/paradox/px_types.h"

namespace p2q {

// Makes `table` an empty, unkeyed table with `fields` (sizes of fixed-size types may be 0) and a
// .MB when it has memo fields, replacing any table of that name. The defaults give a level 7 table
// in code page 936 with the sort order Chinese tables carry; `ParadoxTable::Options()` gives an
// existing table's. Fails with Error(Invalid) for fields that cannot make a table.
void CreateParadoxTable(std::string_view folder, std::string_view table, const std::vector<ParadoxField>& fields,
                        const ParadoxTableOptions& options = {});

// Removes every record (and every memo value). Fails with Error(Refused) for a keyed table.
void EmptyParadoxTable(std::string_view folder, std::string_view table);

// Appends every record of `source` to `target`, in the source's order, as a batch move in append
// mode does: fields matched by name (letter case ignored), values of the same type and size copied
// as stored and others through their text; target fields missing in the source stay NULL and
// autoincrement fields are numbered anew. `each`, when given, is called after every record with the
// number copied so far (a long copy lets window messages through there). The target's files are
// written once, when every record is copied: a copy that fails or is stopped leaves them as they
// were. Returns the number of records copied.
std::size_t CopyParadoxRecords(std::string_view source_folder, std::string_view source,
                               std::string_view target_folder, std::string_view target,
                               const std::function<void(std::size_t copied)>& each = {});
// The same between two open tables; `to` is left as the copy leaves it, for its owner to save.
std::size_t CopyParadoxRecords(ParadoxTable& from, ParadoxTable& to,
                               const std::function<void(std::size_t copied)>& each = {});

// Removes the table's .DB and every companion file (.MB, .PX, ...).
void DeleteParadoxTable(std::string_view folder, std::string_view table);

// Gives the table's .DB and every companion file the name `new_name` (extensions kept). Fails
// with Error(Refused) when a file of `new_name` exists; a rename that fails half-way is undone.
void RenameParadoxTable(std::string_view folder, std::string_view table, std::string_view new_name);

// The table's fields as its header lists them, read without loading the table. Fails with
// Error(NotFound) when there is no such table, Error(Format) for a header that is not a table's.
std::vector<ParadoxField> ParadoxTableFields(std::string_view folder, std::string_view table);

// Whether the folder holds the table's .DB.
bool ParadoxTableExists(std::string_view folder, std::string_view table);

}  // namespace p2q
