#pragma once
// How the source file's columns are declared in the mirror. The declared type carries both the
// storage (the SQLite affinity it starts with) and how values render as text, so that a result
// column that is a table column renders as the source engine renders it. Table and column names go
// into the mirror's statements through QuoteIdentifier (platform/sqlite) like any other name.

#include <string>
#include <string_view>

#include "source/source_value.h"

namespace p2q {

// The declared type for a column of `kind`: "INTEGER", "INTEGER_BOOLEAN", "REAL", "REAL_SINGLE",
// "REAL_CURRENCY", "TEXT", "TEXT_DATETIME" or "TEXT_OTHER".
std::string DeclaredTypeOf(SourceKind kind);
// The kind back from a declared type; Other for a type this mirror does not declare.
SourceKind KindOfDeclaredType(std::string_view declared);

}  // namespace p2q
