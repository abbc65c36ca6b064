#pragma once
// The file side of the source connection: reading the source tables into the mirror, and writing
// changed values back into the file as one unit. The only part of source/ that knows the Jet
// engine.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "source/source_connection.h"

namespace p2q {

// The tables that the imports and the rule-set detection read; nothing else is loaded.
const std::vector<std::string>& SourceTablesToLoad();

// Reads the file at `path` (a system path): every user table name into `tableNames`, and the
// tables of SourceTablesToLoad that it has into `mirror` (tables of the same names and columns,
// rows in physical order, rowid = 1, 2, ...) and `tables`. Throws Error naming the file when it is
// not a readable Jet 4 database.
void LoadSourceFile(const std::string& path, sqlite3* mirror, std::vector<std::string>& tableNames,
                    std::map<std::string, MirrorTable, std::less<>>& tables);

struct SourceChange {
    const MirrorTable* table = nullptr;
    std::string column;      // system text
    std::int64_t rowid = 0;  // row in the mirror (its location in table->locations)
    SourceValue value;       // a text or null
};

// Writes every change into the file at `path` together: afterwards the file is either unchanged or
// holds all of them. Throws Error naming the file and the reason when it cannot.
void WriteSourceChanges(const std::string& path, const std::vector<SourceChange>& changes);

// Calls `visit` with the text of column `column` of table `table` of the file at `path`, row by row
// in physical order, until it returns false or the rows end; null reads as empty text. Reads no
// further than needed. Throws Error naming the file (and the table or column that is missing).
void ScanSourceColumn(const std::string& path, const std::string& table, const std::string& column,
                      const std::function<bool(const std::string&)>& visit);

}  // namespace p2q
