/*
 * Converts texts between code page 936 and UTF-8 around SQLite calls and runs statements, reusing
 * prepared ones where a connection has a cache. A LookupStatement borrows its statement from the
 * cache or prepares it, binds the values, steps, and on Finalize gives it back or destroys it. The
 * caches sit in one unlocked map keyed by connection, so use from a second thread would race. A
 * connection gets its cache through EnableStatementCache, and ReleaseStatementCache must run only
 * when no LookupStatement on that connection is alive.
 */
#include "target/projectdb/sqlite_access.h"

#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/text/codepage.h"

namespace p2q {
namespace {

struct CachedStatement {
    sqlite3_stmt* statement = nullptr;
    // Set while a LookupStatement holds the statement; a second lookup with the same text then
    // prepares its own copy.
    bool inUse = false;
};

// Texts looked up by their view, without building a string for the look-up.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// Kept statements by their text as the caller gives it (a system text).
using StatementCache = TextMap<CachedStatement>;

// The caches of the connections that have one. Everything runs on one thread.
std::unordered_map<sqlite3*, StatementCache>& Caches() {
    static std::unordered_map<sqlite3*, StatementCache> caches;
    return caches;
}

}  // namespace

void EnableStatementCache(sqlite3* db) {
    // try_emplace leaves an existing cache alone, so enabling twice loses no statements.
    if (db != nullptr) Caches().try_emplace(db);
}

void ReleaseStatementCache(sqlite3* db) {
    const auto found = Caches().find(db);
    if (found == Caches().end()) return;
    for (auto& [sql, cached] : found->second) sqlite3_finalize(cached.statement);
    Caches().erase(found);
}

std::string Utf8ToAnsi(const char* utf8) {
    if (utf8 == nullptr) return {};
    return Cp936FromUtf8(utf8);
}

std::string Utf8ToAnsi(const unsigned char* utf8) {
    return Utf8ToAnsi(reinterpret_cast<const char*>(utf8));
}

std::string AnsiToUtf8(std::string_view ansi) { return Utf8FromCp936(ansi); }

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        // Doubles an embedded quote: a"b comes out as "a""b", still one identifier.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

int ColumnIndexByName(sqlite3_stmt* statement, const char* name) {
    if (name == nullptr) return -1;
    return ColumnIndexByName(statement, std::string(name));
}

namespace {

// A column name as a system text. The few names of the libraries and project tables come back on
// every row of every lookup, so each is converted once.
const std::string& ColumnNameAsAnsi(const char* utf8) {
    // Map nodes do not move on a rehash, so the returned reference stays valid while more names
    // are added.
    static TextMap<std::string> converted;
    const std::string_view name = utf8 == nullptr ? std::string_view() : std::string_view(utf8);
    if (const auto found = converted.find(name); found != converted.end()) return found->second;
    return converted.emplace(std::string(name), Utf8ToAnsi(utf8)).first->second;
}

}  // namespace

int ColumnIndexByName(sqlite3_stmt* statement, const std::string& name) {
    if (statement == nullptr) return -1;
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
        if (ColumnNameAsAnsi(sqlite3_column_name(statement, i)) == name) return i;
    }
    return -1;
}

std::string ColumnText(sqlite3_stmt* statement, int index) {
    // An index the statement lacks reads as null; asking SQLite for it would also overwrite the
    // connection's last error text, which the failure report shows.
    if (statement == nullptr || index < 0 || index >= sqlite3_column_count(statement)) return {};
    return Utf8ToAnsi(sqlite3_column_text(statement, index));
}

std::string ColumnTextByName(sqlite3_stmt* statement, const std::string& name) {
    return ColumnText(statement, ColumnIndexByName(statement, name));
}

LookupStatement::LookupStatement(sqlite3* db, std::string_view sql,
                                 std::initializer_list<std::string_view> values) {
    Prepare(db, sql);
    // SQLite numbers parameters from 1, whereas column indexes start at 0.
    int position = 1;
    for (std::string_view value : values) Bind(position++, value);
}

LookupStatement::LookupStatement(sqlite3* db, std::string_view sql, const std::vector<std::string>& values) {
    Prepare(db, sql);
    int position = 1;
    for (const std::string& value : values) Bind(position++, value);
}

LookupStatement::~LookupStatement() { Finalize(); }

void LookupStatement::Prepare(sqlite3* db, std::string_view sql) {
    const auto cache = Caches().find(db);
    if (cache != Caches().end()) {
        const auto found = cache->second.find(sql);
        // A busy entry is passed over, so nested lookups with the same text do not disturb each
        // other's rows or bound values.
        if (found != cache->second.end() && !found->second.inUse) {
            found->second.inUse = true;
            statement_ = found->second.statement;
            cacheInUse_ = &found->second.inUse;
            prepareResult_ = SQLITE_OK;
            return;
        }
    }
    const std::string utf8 = AnsiToUtf8(sql);
    prepareResult_ = sqlite3_prepare_v2(db, utf8.c_str(), -1, &statement_, nullptr);
    if (prepareResult_ != SQLITE_OK) {
        Finalize();
        return;
    }
    // Keeps the statement only if it has placeholders and its text is not stored yet. When the
    // stored one is busy, this extra copy stays outside the cache: cacheInUse_ remains null and
    // Finalize destroys it.
    if (cache != Caches().end() && sqlite3_bind_parameter_count(statement_) > 0 &&
        cache->second.find(sql) == cache->second.end()) {
        cacheInUse_ = &cache->second.emplace(std::string(sql), CachedStatement{statement_, true}).first->second.inUse;
    }
}

void LookupStatement::Bind(int position, std::string_view value) {
    if (statement_ == nullptr) return;
    const std::string utf8 = AnsiToUtf8(value);
    // An empty value is bound as empty text, not NULL, because data() is not null.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed since utf8 is gone when this
    // call returns.
    if (sqlite3_bind_text(statement_, position, utf8.data(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        // Stays false once one value fails, so Step refuses to run the statement with a parameter
        // left NULL.
        bound_ = false;
    }
}

bool LookupStatement::Step() {
    if (!Prepared() || !bound_) return false;
    return sqlite3_step(statement_) == SQLITE_ROW;
}

void LookupStatement::Finalize() {
    if (statement_ == nullptr) return;
    if (cacheInUse_ != nullptr) {
        // Back into the cache, as a fresh statement would be: reset, values cleared.
        sqlite3_reset(statement_);
        // sqlite3_reset keeps the bindings, so without this a later use that binds fewer values
        // would see the old ones.
        sqlite3_clear_bindings(statement_);
        *cacheInUse_ = false;
    } else {
        sqlite3_finalize(statement_);
    }
    statement_ = nullptr;
    cacheInUse_ = nullptr;
}

bool RunStatement(sqlite3* db, std::string_view sql) {
    const std::string utf8 = AnsiToUtf8(sql);
    char* error = nullptr;
    const int result = sqlite3_exec(db, utf8.c_str(), nullptr, nullptr, &error);
    // error is null on success, and sqlite3_free accepts null, so no branch is needed.
    sqlite3_free(error);
    return result == SQLITE_OK;
}

bool RunStatement(sqlite3* db, std::string_view sql, const std::vector<std::string>& values) {
    LookupStatement statement(db, sql, values);
    // A statement that yields a row gives SQLITE_ROW and therefore counts as a failure here.
    return statement.Prepared() && statement.Bound() && sqlite3_step(statement.Handle()) == SQLITE_DONE;
}

}  // namespace p2q
