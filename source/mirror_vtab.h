#pragma once
// The loaded source tables as SQLite virtual tables of the mirror: SQLite runs the statements over
// the rows as the file gave them (source_rows.h), with its own semantics, and no copy of them is
// made. Each table is declared with its columns' names and declared types (mirror_schema.h), so
// that comparisons use the columns' affinities and results render as the columns render.
//
// The tables help SQLite where it would otherwise walk or sort every row:
//   - equality of text columns (the detail statements' "QDH=? and DEH=?"): the rows are looked up
//     by the texts; SQLite still checks every condition itself on the rows it is given, so that a
//     value of another kind, or another collation, is compared as SQLite compares it. Statements
//     prepared by PrepareWithExactLookups get lookups that SQLite need not check;
//   - an order of columns over the whole table ("order by DEH", and the grouped statements' "group
//     by", written in the order of their "order by"): the rows come in that order, so that no sort
//     of the whole table runs inside one step of SQLite's machine, where no message could get
//     through.
// The tables are read-only to SQL: the write-backs edit the rows themselves.

#include <functional>
#include <string>
#include <string_view>

#include "platform/sqlite/sqlite_database.h"
#include "source/source_rows.h"

namespace p2q {

struct MirrorTableRegistry;

class MirrorVirtualTables {
public:
    // Registers the module on `mirror`, which outlives this object; `pump` (an empty one for none)
    // is called now and then while a long order is prepared, and must outlive the mirror. Throws
    // Error(Io) when SQLite refuses the module.
    MirrorVirtualTables(SqliteDatabase& mirror, const std::function<void()>& pump);
    MirrorVirtualTables(const MirrorVirtualTables&) = delete;
    MirrorVirtualTables& operator=(const MirrorVirtualTables&) = delete;

    // Makes the virtual table `name` (a system text) over `rows`, which stay until the mirror
    // closes. Throws Error(Io) with `what` and SQLite's reason when it cannot be made.
    void Create(const std::string& name, SourceRows& rows, const std::string& what);

    // Prepares `sql` on the mirror for a statement that compares the tables' columns only with
    // bound values and literals (values without an affinity of their own, such as the imports'
    // "DEH=? and MC=?"): its lookups of text columns give exactly the rows on which the conditions
    // hold, and SQLite does not check them again on every row. A value with an affinity of its own
    // (another table's column, a CAST) would be compared wrongly: such a statement is prepared on
    // the mirror itself. Should SQLite plan the statement again later, the lookups are checked.
    SqliteStatement PrepareWithExactLookups(std::string_view sql);

private:
    SqliteDatabase& mirror_;
    MirrorTableRegistry* registry_;  // owned by the module: freed with the connection
};

}  // namespace p2q
