#pragma once
// How the source file's tables are held in the mirror: each loaded table described by its columns
// and by where each of its rows lives in the file, and the declared type of every column. The
// declared type carries both the storage (the SQLite affinity it starts with) and how values render
// as text, so that a result column that is a table column renders as the source engine renders it.
// Table and column names go into the mirror's statements through QuoteIdentifier (platform/sqlite)
// like any other name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/source_value.h"

namespace p2q {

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

// The declared type for a column of `kind`: "INTEGER", "INTEGER_BOOLEAN", "REAL", "REAL_SINGLE",
// "REAL_CURRENCY", "TEXT", "TEXT_DATETIME" or "TEXT_OTHER".
std::string DeclaredTypeOf(SourceKind kind);
// The kind back from a declared type; Other for a type this mirror does not declare.
SourceKind KindOfDeclaredType(std::string_view declared);
// Whether a column of `kind` keeps a text as it is given (its declared type has SQLite's TEXT
// affinity); a numeric column turns a text that reads as a number into that number.
bool KeepsTextsAsGiven(SourceKind kind);

}  // namespace p2q
