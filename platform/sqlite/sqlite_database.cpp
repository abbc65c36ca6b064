#include "platform/sqlite/sqlite_database.h"

#include <chrono>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"
#include "platform/sqlite/fault_vfs.h"
#include "platform/text/codepage.h"

namespace p2q {
namespace {

// SQLite calls this every so many steps of a long statement. What the pump throws (a face that
// stops the command) cannot pass through SQLite: it interrupts the statement and is thrown again
// once SQLite has returned.
int PumpDuringStatement(void* database) {
    return static_cast<const SqliteDatabase*>(database)->PumpOnce() ? 0 : 1;
}

std::string ErrorTextOf(sqlite3* db) { return Cp936FromUtf8(sqlite3_errmsg(db)); }

}  // namespace

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

namespace {

// SQLite keeps no count of the memory it uses (nothing here reads it): with the count, every
// allocation of every statement takes a lock. Set before SQLite starts; where it has started
// already (another part of the process opened a database first), it is left as it is.
void ConfigureSqliteOnce() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

}  // namespace

std::unique_ptr<SqliteDatabase> SqliteDatabase::OpenExisting(std::string_view path) {
    ConfigureSqliteOnce();
    const std::u8string native = NativePath(ResolvePath(path)).u8string();
    const std::string file(native.begin(), native.end());
    sqlite3* db = nullptr;
    // The tests' injected write faults reach the databases opened while one is armed.
    const char* vfs = WriteFaultArmed() ? FaultVfsName() : nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, vfs) != SQLITE_OK) {
        const std::string reason = db ? ErrorTextOf(db) : std::string("out of memory");
        sqlite3_close(db);
        throw Error(ErrorKind::Io, std::string(path) + "："_cp + reason);
    }
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(db));
    // Opening is lazy: read the schema now, so a file that is not a database is refused here
    // rather than by every later statement.
    if (!database->Prepare("select count(*) from sqlite_master").Step()) database->Fail(path);
    return database;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::OpenInMemory() {
    ConfigureSqliteOnce();
    sqlite3* db = nullptr;
    // One thread uses it: no locking on every call.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        const std::string reason = db ? ErrorTextOf(db) : std::string("out of memory");
        sqlite3_close(db);
        throw Error(ErrorKind::Io, "无法建立内存数据库："_cp + reason);
    }
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db));
}

SqliteDatabase::~SqliteDatabase() {
    for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.statement);
    sqlite3_close(db_);
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql, std::initializer_list<std::string_view> texts) {
    SqliteStatement statement;
    const auto found = kept_.find(sql);
    if (found != kept_.end() && !found->second.inUse) {
        found->second.inUse = true;
        statement = SqliteStatement(*this, found->second.statement, SQLITE_OK, &found->second);
    } else {
        const std::string utf8 = Utf8FromCp936(sql);
        sqlite3_stmt* prepared = nullptr;
        const int result = sqlite3_prepare_v2(db_, utf8.c_str(), -1, &prepared, nullptr);
        if (result != SQLITE_OK) {
            sqlite3_finalize(prepared);
            if (result == SQLITE_INTERRUPT) RethrowPumpFailure();
            return SqliteStatement(*this, nullptr, result, nullptr);
        }
        SqliteKeptStatement* kept = nullptr;
        if (found == kept_.end() && sqlite3_bind_parameter_count(prepared) > 0) {
            kept = &kept_.emplace(std::string(sql), SqliteKeptStatement{prepared, true, {}, {}}).first->second;
        }
        statement = SqliteStatement(*this, prepared, SQLITE_OK, kept);
    }
    int position = 1;
    for (std::string_view text : texts) statement.BindText(position++, text);
    return statement;
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql, const std::vector<std::string>& texts) {
    SqliteStatement statement = Prepare(sql);
    int position = 1;
    for (const std::string& text : texts) statement.BindText(position++, text);
    return statement;
}

bool SqliteDatabase::Run(std::string_view sql) {
    const int result = sqlite3_exec(db_, Utf8FromCp936(sql).c_str(), nullptr, nullptr, nullptr);
    if (result == SQLITE_INTERRUPT) RethrowPumpFailure();
    return result == SQLITE_OK;
}

bool SqliteDatabase::Run(std::string_view sql, const std::vector<std::string>& texts) {
    return Prepare(sql, texts).Execute();
}

void SqliteDatabase::MustRun(std::string_view sql, std::string_view what) {
    if (!Run(sql)) Fail(what);
}

std::string SqliteDatabase::ErrorText() const { return ErrorTextOf(db_); }

void SqliteDatabase::Fail(std::string_view what, ErrorKind kind) const {
    throw Error(kind, std::string(what) + "："_cp + ErrorText());
}

void SqliteDatabase::SetPump(std::function<void()> pump) {
    pump_ = std::move(pump);
    PumpDuringStatements(static_cast<bool>(pump_));
}

void SqliteDatabase::PumpDuringStatements(bool on) {
    if (on) {
        sqlite3_progress_handler(db_, 10000, PumpDuringStatement, this);
    } else {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
}

void SqliteDatabase::Interrupt() noexcept {
    if (db_) sqlite3_interrupt(db_);
}

bool SqliteDatabase::RunWhilePumping(std::string_view sql) {
    if (!pump_) return Run(sql);
    const std::string utf8 = Utf8FromCp936(sql);
    // The pump runs on this thread only.
    PumpDuringStatements(false);
    std::promise<int> ran;
    std::future<int> result = ran.get_future();
    std::thread worker;
    try {
        worker = std::thread([&] { ran.set_value(sqlite3_exec(db_, utf8.c_str(), nullptr, nullptr, nullptr)); });
    } catch (const std::system_error&) {  // no thread to be had: run it here
        PumpDuringStatements(true);
        return Run(sql);
    }
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) PumpOnce();
    worker.join();
    PumpDuringStatements(true);
    const bool succeeded = result.get() == SQLITE_OK;
    RethrowPumpFailure();
    return succeeded;
}

bool SqliteDatabase::PumpOnce() const {
    if (pumpFailure_) return false;
    try {
        pump_();
        return true;
    } catch (...) {
        pumpFailure_ = std::current_exception();
        return false;
    }
}

void SqliteDatabase::RethrowPumpFailure() const {
    // Not while another exception unwinds the caller (a destructor that ends a transaction).
    if (!pumpFailure_ || std::uncaught_exceptions() > 0) return;
    std::exception_ptr failure = std::exchange(pumpFailure_, nullptr);
    std::rethrow_exception(failure);
}

const std::string& SqliteDatabase::SystemName(const char* utf8) const {
    const std::string_view name = utf8 == nullptr ? std::string_view() : std::string_view(utf8);
    if (const auto found = names_.find(name); found != names_.end()) return found->second;
    return names_.emplace(std::string(name), Cp936FromUtf8(name)).first->second;
}

void SqliteDatabase::GiveBack(SqliteKeptStatement& kept) {
    sqlite3_reset(kept.statement);
    sqlite3_clear_bindings(kept.statement);
    kept.inUse = false;
}

}  // namespace p2q
