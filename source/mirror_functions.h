#pragma once
// The SQL functions that the source statements call on the mirror. They are registered once, when
// the mirror is made (registering again would make SQLite prepare every kept statement anew):
//
//   p2q_sum(x)    the exact sum of a group's values (exact_sum.h): null without values, an integer
//                 while every value is one

#include "platform/sqlite/sqlite_database.h"

namespace p2q {

class MirrorFunctions {
public:
    // Registers the functions on `mirror`, which outlives this object. Throws Error(Io) when SQLite
    // refuses them.
    explicit MirrorFunctions(SqliteDatabase& mirror);
    MirrorFunctions(const MirrorFunctions&) = delete;
    MirrorFunctions& operator=(const MirrorFunctions&) = delete;
};

}  // namespace p2q
