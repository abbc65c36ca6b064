#pragma once
// What SQLite alone takes for an import's source statements: the part of an import that no work
// of ours can take away while the statements run in SQLite on the served rows.

#include <filesystem>
#include <string>

namespace p2q::bench {

// Whose statements: the project-database route's (rule set 建筑2013) or the legacy route's (建筑2005).
// By bill both run the same ones; by quota the legacy route groups without the order keys.
enum class StatementSet { Building2013, Building2005 };

// Runs an import's source statements on a copy of `original` in `work`, as the import runs them on
// the rows served without a copy, and nothing else; returns the seconds. Loading the table the
// import reads is included. By quota (`basis` "定额"): for 建筑2013 the key pass's statement, then
// (not timed) the order keys set as the import sets them, the grouped statement and each group's
// detail statement; for 建筑2005 the grouped statement and each group's detail statement (as for a
// quota that 定额库 holds); the detail statement takes the group's code trimmed, and a group without
// a code has none, as in the import. By bill: the fill pass's statement (its write-back not done),
// the grouped statement and each group's detail statement. The legacy route's fill pass and detail
// statements select only the rows' rowids (the import takes the rows' columns from the served
// rows). Every row of every statement is stepped to and each of its values read where SQLite holds
// it, with no copy. No project row is written and no rule library read.
double SourceStatementsAlone(const std::filesystem::path& original, const std::filesystem::path& work,
                             const std::string& basis, StatementSet set);

}  // namespace p2q::bench
