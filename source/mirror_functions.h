#pragma once
// The SQL functions that the source statements call on the mirror. They are registered once, when
// the mirror is made (registering again would make SQLite prepare every kept statement anew):
//
//   p2q_sum(x)                    the exact sum of a group's values (exact_sum.h): null without
//                                 values, an integer while every value is one
//   p2q_value_for(from)           the value that the derived update in progress gives a row, from
//                                 the row's `from` column
//   p2q_changes(rowid, from, old) whether that value differs from `old`; records the row if so
//
// The last two belong to RunDerivedUpdate: outside one they fail the statement that calls them.

#include <functional>
#include <string>
#include <string_view>

#include "platform/sqlite/sqlite_database.h"
#include "source/changed_rows.h"
#include "source/source_value.h"

namespace p2q {

struct DerivedUpdate;

class MirrorFunctions {
public:
    // The value for a row from its `from` column as text; null leaves the row alone. The text
    // pointed at must stay as it is until the update ends.
    using ValueFor = std::function<const std::string*(std::string_view from)>;

    // Registers the functions on `mirror`, which outlives this object. Throws Error(Io) when SQLite
    // refuses them.
    explicit MirrorFunctions(SqliteDatabase& mirror);
    MirrorFunctions(const MirrorFunctions&) = delete;
    MirrorFunctions& operator=(const MirrorFunctions&) = delete;

    // Runs `sql`, an update that sets a column to p2q_value_for(from) where p2q_changes(rowid, from,
    // column), with `valueFor` giving the values (asked once for each run of equal `from` texts, in
    // the order of the rows; numbers in `from` rendered as a column of `fromKind`). Returns the rows
    // whose value changed, with their new values. Throws what valueFor threw (the update is then
    // undone), or Error(Io) with `what` when the update fails on the mirror.
    ChangedRows RunDerivedUpdate(const std::string& sql, const ValueFor& valueFor, SourceKind fromKind,
                                 const std::string& what);

    // The update in progress, for the functions; null when none is.
    DerivedUpdate* InProgress() const { return inProgress_; }

private:
    SqliteDatabase& mirror_;
    DerivedUpdate* inProgress_ = nullptr;
};

}  // namespace p2q
