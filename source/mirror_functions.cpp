/*
 * Adds up a group's values inside SQLite: each step feeds an ExactSum in the aggregate's memory,
 * and the final call turns it into a result.
 */
#include "source/mirror_functions.h"

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "source/exact_sum.h"

namespace p2q {

namespace {

void ExactSumStep(sqlite3_context* context, int, sqlite3_value** arguments) {
    auto* sum = static_cast<ExactSum*>(sqlite3_aggregate_context(context, sizeof(ExactSum)));
    if (!sum) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // Text that reads as a number counts as that number; other text, such as 'abc', adds 0.0 and
    // makes the total real.
    switch (sqlite3_value_numeric_type(arguments[0])) {
        case SQLITE_NULL: return;
        case SQLITE_INTEGER: sum->AddInteger(sqlite3_value_int64(arguments[0])); return;
        default: sum->AddReal(sqlite3_value_double(arguments[0])); return;
    }
}

void ExactSumFinal(sqlite3_context* context) {
    // Size 0 allocates nothing: null here means no step ran, as for an empty group.
    const auto* sum = static_cast<const ExactSum*>(sqlite3_aggregate_context(context, 0));
    if (!sum || sum->count == 0) {
        // Tested before overflow: the real total includes the integers, so an overflowed
        // integerTotal does not matter then.
        sqlite3_result_null(context);
    } else if (sum->anyReal) {
        sqlite3_result_double(context, sum->RealTotal());
    } else if (sum->integerOverflow) {
        sqlite3_result_error(context, "integer overflow", -1);
    } else {
        sqlite3_result_int64(context, sum->integerTotal);
    }
}

}  // namespace

MirrorFunctions::MirrorFunctions(SqliteDatabase& mirror) {
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(mirror.Handle(), "p2q_sum", 1, flags, nullptr, nullptr, ExactSumStep, ExactSumFinal,
                                   nullptr) != SQLITE_OK) {
        mirror.Fail("无法建立源文件的内存数据库"_cp);
    }
}

}  // namespace p2q
