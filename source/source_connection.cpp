#include "source/source_connection.h"

#include <memory>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "source/source_loader.h"

namespace p2q {
namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementCloser>;

std::string QuotedUtf8(std::string_view name) {
    std::string quoted = "\"";
    for (char c : Utf8FromCp936(name)) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

[[noreturn]] void FailMirror(sqlite3* mirror, const std::string& what) {
    throw Error(ErrorKind::Io, what + ": " + Cp936FromUtf8(sqlite3_errmsg(mirror)));
}

}  // namespace

void ExecMirror(sqlite3* mirror, const std::string& sql) {
    if (sqlite3_exec(mirror, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        FailMirror(mirror, Cp936FromUtf8(sql));
    }
}

SourceConnection::~SourceConnection() { Close(); }

void SourceConnection::SetFile(std::string_view path) {
    Close();
    file_ = path;
    sourceNote_.clear();
}

void SourceConnection::Open() {
    if (mirror_) return;
    sqlite3* mirror = nullptr;
    if (sqlite3_open_v2(":memory:", &mirror, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(mirror);
        throw Error(ErrorKind::Io, "cannot create the in-memory source database");
    }
    try {
        LoadSourceFile(file_, mirror, tableNames_, tables_);
    } catch (...) {
        sqlite3_close(mirror);
        tableNames_.clear();
        tables_.clear();
        throw;
    }
    mirror_ = mirror;
}

void SourceConnection::Close() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (mirror_) sqlite3_close(mirror_);
    mirror_ = nullptr;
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
    const auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : &found->second;
}

sqlite3_stmt* SourceConnection::CachedStatement(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(mirror_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            FailMirror(mirror_, Cp936FromUtf8(sql));
        }
        found = statements_.emplace(sql, raw).first;
    }
    sqlite3_reset(found->second);
    sqlite3_clear_bindings(found->second);
    return found->second;
}

void SourceConnection::SetValue(std::string_view table, std::string_view column, std::int64_t rowid,
                                const SourceValue& value) {
    Open();
    const std::string quotedTable = QuotedUtf8(table);
    const std::string quotedColumn = QuotedUtf8(column);

    sqlite3_stmt* read = CachedStatement("select " + quotedColumn + " from " + quotedTable + " where rowid=?");
    sqlite3_bind_int64(read, 1, rowid);
    if (sqlite3_step(read) != SQLITE_ROW) FailMirror(mirror_, "source row " + std::to_string(rowid));
    const int oldType = sqlite3_column_type(read, 0);
    const auto* oldBytes = static_cast<const char*>(sqlite3_column_blob(read, 0));
    const std::string_view old(oldBytes ? oldBytes : "", static_cast<std::size_t>(sqlite3_column_bytes(read, 0)));
    const auto* text = std::get_if<std::string>(&value);
    const bool unchanged = text ? (oldType == SQLITE_TEXT && old == *text) : oldType == SQLITE_NULL;
    sqlite3_reset(read);
    if (unchanged) return;

    sqlite3_stmt* write = CachedStatement("update " + quotedTable + " set " + quotedColumn + "=? where rowid=?");
    if (text) {
        sqlite3_bind_text(write, 1, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(write, 1);
    }
    sqlite3_bind_int64(write, 2, rowid);
    if (sqlite3_step(write) != SQLITE_DONE) FailMirror(mirror_, "source row " + std::to_string(rowid));
    sqlite3_reset(write);
    pending_.push_back({std::string(table), std::string(column), rowid, value});
}

bool SourceConnection::CommitWriteBacks() {
    if (pending_.empty()) return true;
    std::vector<SourceChange> changes;
    changes.reserve(pending_.size());
    for (const auto& change : pending_) changes.push_back({Table(change.table), change.column, change.rowid, change.value});
    try {
        WriteSourceChanges(file_, changes);
    } catch (const Error& error) {
        pending_.clear();
        if (!sourceNote_.empty()) sourceNote_ += "\r\n";
        sourceNote_ += error.what();
        return false;
    }
    pending_.clear();
    return true;
}

}  // namespace p2q
