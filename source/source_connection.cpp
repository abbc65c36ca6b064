#include "source/source_connection.h"

#include <chrono>
#include <exception>
#include <memory>
#include <system_error>

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "source/exact_sum.h"
#include "source/mirror_schema.h"
#include "source/source_loader.h"

namespace p2q {
namespace {

[[noreturn]] void FailMirror(sqlite3* mirror, const std::string& what) {
    throw Error(ErrorKind::Io, what + ": " + Cp936FromUtf8(sqlite3_errmsg(mirror)));
}

// SQLite calls this every so many steps of a long statement (a grouped statement over a large
// table).
int PumpDuringStatement(void* pump) {
    const auto& function = *static_cast<const std::function<void()>*>(pump);
    if (function) function();
    return 0;  // go on
}

bool IsLoadedTable(std::string_view name) {
    for (const auto& table : SourceTablesToLoad()) {
        if (table == name) return true;
    }
    return false;
}

}  // namespace

// The call of SetValuesFrom in progress, as its SQL functions see it: p2q_changes(rowid, from,
// column) in the statement's condition tells whether a row changes and records it;
// p2q_value_for(from) then gives the value, asked again only when `from` differs from the last one
// asked.
struct DerivedValues {
    const SourceConnection::ValueFor* valueFor;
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

// The call in progress, or null when none is (the functions then fail the statement).
DerivedValues* CallOf(sqlite3_context* context) {
    DerivedValues* derived = *static_cast<DerivedValues**>(sqlite3_user_data(context));
    if (!derived) sqlite3_result_error(context, "no source values are being set", -1);
    return derived;
}

// Runs `body` for the call in progress; what it throws fails the statement and is kept for the
// caller to rethrow once SQLite has returned.
template <typename Body>
void ForCall(sqlite3_context* context, Body&& body) {
    DerivedValues* call = CallOf(context);
    if (!call) return;
    try {
        body(*call);
    } catch (...) {
        call->failure = std::current_exception();
        sqlite3_result_error(context, "stopped", -1);
    }
}

void DerivedValue(sqlite3_context* context, int, sqlite3_value** arguments) {
    ForCall(context, [&](DerivedValues& derived) {
        const std::string* value = derived.ValueFor(arguments[0]);
        if (value) {
            sqlite3_result_text(context, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
        } else {
            sqlite3_result_null(context);
        }
    });
}

void DerivedChange(sqlite3_context* context, int, sqlite3_value** arguments) {
    ForCall(context, [&](DerivedValues& derived) {
        const std::string* value = derived.ValueFor(arguments[1]);
        sqlite3_value* old = arguments[2];
        const bool same = !value || (sqlite3_value_type(old) == SQLITE_TEXT &&
                                     std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(old)),
                                                      static_cast<std::size_t>(sqlite3_value_bytes(old))) == *value);
        const std::int64_t rowid = sqlite3_value_int64(arguments[0]);
        if (!same && (derived.changed.Empty() || derived.changed.Rowid(derived.changed.Size() - 1) != rowid)) {
            derived.changed.Add(rowid, *value);
        }
        sqlite3_result_int(context, same ? 0 : 1);
    });
}

// p2q_sum(x): the sum of a group's values as sum() gives it (null without values, an integer
// while every value is one), but exact, so that it does not depend on the order of the rows.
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

}  // namespace

const MirrorColumn* MirrorTable::Column(std::string_view wanted) const {
    for (const auto& column : columns) {
        if (column.name == wanted) return &column;
    }
    for (const auto& column : columns) {
        if (SameTextIgnoringCase(column.name, wanted)) return &column;
    }
    return nullptr;
}

SourceConnection::SourceConnection() = default;
SourceConnection::~SourceConnection() { Close(); }

void SourceConnection::SetFile(std::string_view path) {
    Close();
    file_ = path;
    sourceNote_.clear();
}

void SourceConnection::Open() {
    if (mirror_) return;
    database_ = OpenSourceFile(file_, pump_);
    tableNames_ = SourceTableNames(*database_);
    sqlite3* mirror = nullptr;
    // One thread uses the mirror: no locking on every call.
    if (sqlite3_open_v2(":memory:", &mirror, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(mirror);
        database_.reset();
        throw Error(ErrorKind::Io, "cannot create the in-memory source database");
    }
    mirror_ = mirror;
    sqlite3_progress_handler(mirror_, 100000, PumpDuringStatement, &pump_);
    // The functions of the source statements: registered once, they find the call in progress
    // through derived_.
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(mirror_, "p2q_value_for", 1, flags, &derived_, DerivedValue, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(mirror_, "p2q_changes", 3, flags, &derived_, DerivedChange, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(mirror_, "p2q_sum", 1, flags | SQLITE_DETERMINISTIC, nullptr, nullptr, ExactSumStep,
                                   ExactSumFinal, nullptr) != SQLITE_OK) {
        Close();
        throw Error(ErrorKind::Io, "cannot set up the in-memory source database");
    }
}

void SourceConnection::Close() {
    // Also from the destructor: the window is not asked to turn here, and a failure of the write
    // that nobody waited for is dropped with the rest.
    if (writing_.valid()) {
        writing_.wait();
        try {
            FinishWriteBacks();
        } catch (const std::exception&) {
        }
    }
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    columnStatements_.clear();
    if (mirror_) sqlite3_close(mirror_);
    mirror_ = nullptr;
    database_.reset();
    tableNames_.clear();
    tables_.clear();
    pending_.clear();
}

std::vector<std::string> SourceConnection::TableNames() {
    Open();
    return tableNames_;
}

sqlite3* SourceConnection::Mirror() {
    Open();
    return mirror_;
}

const MirrorTable* SourceConnection::Table(std::string_view name) {
    Open();
    if (const auto found = tables_.find(name); found != tables_.end()) return &found->second;
    if (!IsLoadedTable(name)) return nullptr;
    FinishWriteBacks();  // the file is read as the write-backs leave it
    // The file as read at opening, or again after a write-back changed it.
    if (!database_) database_ = OpenSourceFile(file_, pump_);
    const std::string tableName(name);
    if (!SourceHasTable(*database_, tableName)) return nullptr;
    MirrorTable& table = tables_[tableName];
    try {
        LoadSourceTable(*database_, tableName, mirror_, table, file_, pump_);
    } catch (...) {
        tables_.erase(tableName);
        throw;
    }
    // The file's bytes are not kept beside the mirror; a table named later reads the file anew.
    database_.reset();
    return &table;
}

void SourceConnection::IndexTable(std::string_view name) {
    const MirrorTable* loaded = Table(name);
    if (!loaded || loaded->indexed) return;
    MirrorTable& table = tables_.find(name)->second;
    CreateSourceIndexes(mirror_, table, file_);
    table.indexed = true;
}

sqlite3_stmt* SourceConnection::KeptStatement(const std::string& utf8) {
    Open();
    auto found = statements_.find(utf8);
    if (found == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(mirror_, utf8.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        found = statements_.emplace(utf8, statement).first;
    }
    sqlite3_reset(found->second);
    sqlite3_clear_bindings(found->second);
    return found->second;
}

sqlite3_stmt* SourceConnection::MustKeep(const std::string& utf8) {
    sqlite3_stmt* statement = KeptStatement(utf8);
    if (!statement) FailMirror(mirror_, Cp936FromUtf8(utf8));
    return statement;
}

SourceConnection::PendingColumn& SourceConnection::PendingFor(std::string_view table, std::string_view column) {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (it->table == table && it->column == column) return *it;
    }
    return pending_.emplace_back(PendingColumn{std::string(table), std::string(column), {}});
}

const SourceConnection::ColumnStatements& SourceConnection::StatementsFor(std::string_view table,
                                                                         std::string_view column) {
    for (const auto& statements : columnStatements_) {
        if (statements.table == table && statements.column == column) return statements;
    }
    const MirrorColumn& stored = ColumnOf(table, column);
    for (const auto& statements : columnStatements_) {
        if (statements.table == table && statements.column == stored.name) return statements;
    }
    const std::string quotedTable = MirrorIdentifier(table);
    const std::string quotedColumn = MirrorIdentifier(stored.name);
    ColumnStatements statements{std::string(table), stored.name,
                                MustKeep("update " + quotedTable + " set " + quotedColumn + "=? where rowid=?")};
    return columnStatements_.emplace_back(std::move(statements));
}

const MirrorColumn& SourceConnection::ColumnOf(std::string_view table, std::string_view column) {
    const MirrorTable* loaded = Table(table);
    if (!loaded) throw Error(ErrorKind::NotFound, "源文件中没有表 "_cp + std::string(table) + "（源文件 "_cp + file_ + "）"_cp);
    const MirrorColumn* found = loaded->Column(column);
    if (!found) {
        throw Error(ErrorKind::NotFound, "表 "_cp + std::string(table) + " 中没有列 "_cp + std::string(column) +
                                             "（源文件 "_cp + file_ + "）"_cp);
    }
    return *found;
}

void SourceConnection::SetValue(std::string_view table, std::string_view column, std::int64_t rowid,
                                const SourceValue& old, const SourceValue& value) {
    if (old == value) return;
    const ColumnStatements& statements = StatementsFor(table, column);
    const auto* text = std::get_if<std::string>(&value);
    sqlite3_stmt* write = statements.write;
    sqlite3_reset(write);
    if (text) {
        sqlite3_bind_text(write, 1, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(write, 1);
    }
    sqlite3_bind_int64(write, 2, rowid);
    if (sqlite3_step(write) != SQLITE_DONE) FailMirror(mirror_, "source row " + std::to_string(rowid));
    sqlite3_reset(write);
    PendingFor(table, statements.column).rows.Add(rowid, text ? std::optional<std::string_view>(*text) : std::nullopt);
}

void SourceConnection::SetValuesFrom(std::string_view table, std::string_view column, std::string_view fromColumn,
                                     const ValueFor& valueFor) {
    const std::string storedColumn = ColumnOf(table, column).name;
    const MirrorColumn& from = ColumnOf(table, fromColumn);
    DerivedValues derived{&valueFor, from.kind};
    // Only rows whose value changes are updated, and only they are written into the file.
    const std::string quotedColumn = MirrorIdentifier(storedColumn);
    const std::string quotedFrom = MirrorIdentifier(from.name);
    const std::string sql = "update " + MirrorIdentifier(table) + " set " + quotedColumn + "=p2q_value_for(" + quotedFrom +
                            ") where p2q_changes(rowid," + quotedFrom + "," + quotedColumn + ")";
    derived_ = &derived;
    const int result = sqlite3_exec(mirror_, sql.c_str(), nullptr, nullptr, nullptr);
    derived_ = nullptr;
    if (derived.failure) std::rethrow_exception(derived.failure);
    if (result != SQLITE_OK) FailMirror(mirror_, Cp936FromUtf8(std::string(table)));
    // The statement has changed the mirror: now the file is to follow.
    PendingColumn& pending = PendingFor(table, storedColumn);
    if (pending.rows.Empty()) {
        pending.rows = std::move(derived.changed);
        return;
    }
    for (std::size_t i = 0; i < derived.changed.Size(); ++i) pending.rows.Add(derived.changed.Rowid(i), derived.changed.Value(i));
}

bool SourceConnection::CommitWriteBacks() {
    CommitWriteBacksInBackground();
    return FinishWriteBacks();
}

void SourceConnection::CommitWriteBacksInBackground() {
    FinishWriteBacks();
    auto writing = std::make_shared<std::vector<PendingColumn>>();
    for (auto& column : pending_) {
        if (!column.rows.Empty()) writing->push_back(std::move(column));
    }
    pending_.clear();
    if (writing->empty()) return;
    std::vector<SourceColumnChanges> changes;
    for (auto& column : *writing) changes.push_back({Table(column.table), &column.column, &column.rows});
    // The changes, the tables they name and the file name stay as they are until the write ends:
    // Table() and Close() wait for it first.
    std::function<std::string()> write = [writing, changes = std::move(changes), file = file_]() -> std::string {
        // A file that cannot take the changes is told of; anything else fails the import, as it
        // would have without the thread (the waiting side rethrows it).
        try {
            WriteSourceChanges(file, changes, {});
            return {};
        } catch (const Error& error) {
            return error.what();
        }
    };
    try {
        writing_ = std::async(std::launch::async, write);
    } catch (const std::system_error&) {
        writing_ = std::async(std::launch::deferred, write);  // no thread to be had: written when awaited
    }
}

bool SourceConnection::FinishWriteBacks() {
    if (!writing_.valid()) return true;
    // The window stays painted while the end of a long write is awaited.
    while (writing_.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout) {
        if (pump_) pump_();
    }
    const std::string failure = writing_.get();
    if (failure.empty()) {
        database_.reset();  // the file has changed: a table loaded later is read anew
        return true;
    }
    if (!sourceNote_.empty()) sourceNote_ += "\r\n";
    sourceNote_ += failure;
    return false;
}

const std::string& SourceConnection::SourceNote() {
    FinishWriteBacks();
    return sourceNote_;
}

}  // namespace p2q
