#include "source/mirror_functions.h"

#include <cstdint>
#include <exception>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "source/exact_sum.h"

namespace p2q {

// The update in progress as its functions see it: p2q_changes(rowid, from, column) in the update's
// condition tells whether a row changes and records it; p2q_value_for(from) then gives the value,
// asked again only when `from` differs from the last one asked.
struct DerivedUpdate {
    const MirrorFunctions::ValueFor* valueFor;
    SourceKind fromKind;
    ChangedRows changed{};
    std::exception_ptr failure = nullptr;  // what valueFor threw; SQLite's C code is not unwound through
    bool asked = false;
    std::string lastFrom{};
    const std::string* lastValue = nullptr;

    const std::string* ValueFor(sqlite3_value* from) {
        switch (sqlite3_value_type(from)) {
            case SQLITE_NULL: return nullptr;
            case SQLITE_TEXT:
                return ValueFor(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(from)),
                                                 static_cast<std::size_t>(sqlite3_value_bytes(from))));
            case SQLITE_INTEGER: return ValueFor(RenderSourceValue(SourceValue(sqlite3_value_int64(from)), fromKind));
            default: return ValueFor(RenderSourceValue(SourceValue(sqlite3_value_double(from)), fromKind));
        }
    }
    const std::string* ValueFor(std::string_view from) {
        if (!asked || from != lastFrom) {
            lastValue = (*valueFor)(from);
            lastFrom = from;
            asked = true;
        }
        return lastValue;
    }
};

namespace {

// The update in progress, or null when none is (the functions then fail the statement).
DerivedUpdate* UpdateOf(sqlite3_context* context) {
    DerivedUpdate* update = static_cast<const MirrorFunctions*>(sqlite3_user_data(context))->InProgress();
    if (!update) sqlite3_result_error(context, "no source values are being set", -1);
    return update;
}

// Runs `body` for the update in progress; what it throws fails the statement and is kept for the
// caller to rethrow once SQLite has returned.
template <typename Body>
void ForUpdate(sqlite3_context* context, Body&& body) {
    DerivedUpdate* update = UpdateOf(context);
    if (!update) return;
    try {
        body(*update);
    } catch (...) {
        update->failure = std::current_exception();
        sqlite3_result_error(context, "stopped", -1);
    }
}

void ValueForFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    ForUpdate(context, [&](DerivedUpdate& update) {
        const std::string* value = update.ValueFor(arguments[0]);
        if (value) {
            sqlite3_result_text(context, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
        } else {
            sqlite3_result_null(context);
        }
    });
}

void ChangesFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    ForUpdate(context, [&](DerivedUpdate& update) {
        const std::string* value = update.ValueFor(arguments[1]);
        sqlite3_value* old = arguments[2];
        const bool same = !value || (sqlite3_value_type(old) == SQLITE_TEXT &&
                                     std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(old)),
                                                      static_cast<std::size_t>(sqlite3_value_bytes(old))) == *value);
        const std::int64_t rowid = sqlite3_value_int64(arguments[0]);
        if (!same && (update.changed.Empty() || update.changed.Rowid(update.changed.Size() - 1) != rowid)) {
            update.changed.Add(rowid, *value);
        }
        sqlite3_result_int(context, same ? 0 : 1);
    });
}

void ExactSumStep(sqlite3_context* context, int, sqlite3_value** arguments) {
    auto* sum = static_cast<ExactSum*>(sqlite3_aggregate_context(context, sizeof(ExactSum)));
    if (!sum) {
        sqlite3_result_error_nomem(context);
        return;
    }
    switch (sqlite3_value_numeric_type(arguments[0])) {
        case SQLITE_NULL: return;
        case SQLITE_INTEGER: sum->AddInteger(sqlite3_value_int64(arguments[0])); return;
        default: sum->AddReal(sqlite3_value_double(arguments[0])); return;
    }
}

void ExactSumFinal(sqlite3_context* context) {
    const auto* sum = static_cast<const ExactSum*>(sqlite3_aggregate_context(context, 0));
    if (!sum || sum->count == 0) {
        sqlite3_result_null(context);
    } else if (sum->anyReal) {
        sqlite3_result_double(context, sum->RealTotal());
    } else if (sum->integerOverflow) {
        sqlite3_result_error(context, "integer overflow", -1);
    } else {
        sqlite3_result_int64(context, sum->integerTotal);
    }
}

// Sets the update in progress for as long as it runs, on every path.
class InProgressScope {
public:
    InProgressScope(DerivedUpdate*& slot, DerivedUpdate& update) : slot_(slot) { slot_ = &update; }
    ~InProgressScope() { slot_ = nullptr; }
    InProgressScope(const InProgressScope&) = delete;
    InProgressScope& operator=(const InProgressScope&) = delete;

private:
    DerivedUpdate*& slot_;
};

}  // namespace

MirrorFunctions::MirrorFunctions(SqliteDatabase& mirror) : mirror_(mirror) {
    sqlite3* db = mirror.Handle();
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(db, "p2q_value_for", 1, flags, this, ValueForFunction, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(db, "p2q_changes", 3, flags, this, ChangesFunction, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(db, "p2q_sum", 1, flags | SQLITE_DETERMINISTIC, nullptr, nullptr, ExactSumStep,
                                   ExactSumFinal, nullptr) != SQLITE_OK) {
        mirror.Fail("无法建立源文件的内存数据库"_cp);
    }
}

ChangedRows MirrorFunctions::RunDerivedUpdate(const std::string& sql, const ValueFor& valueFor, SourceKind fromKind,
                                             const std::string& what) {
    DerivedUpdate update{&valueFor, fromKind};
    bool updated = false;
    {
        const InProgressScope scope(inProgress_, update);
        updated = mirror_.Run(sql);
    }
    if (update.failure) std::rethrow_exception(update.failure);
    if (!updated) mirror_.Fail(what);
    return std::move(update.changed);
}

}  // namespace p2q
