// How much time SQLite itself spends on files during a run: the project database and the rule
// library, not the source's in-memory mirror (whose statements call back into our rows). The
// benchmarks stand in for SQLite's entry points that prepare and run statements; each call on a
// connection to a file is timed by the steady clock (the outermost call only, on whichever thread
// makes it; the thread's processor-time clock costs over a microsecond a reading here, which
// would swell what it measures) and the time added up. A floor for an import: these statements
// stay as they are, so no import can take less.

#include <dlfcn.h>
#include <sqlite3.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_run.h"

namespace {

// The time by file (a few files at most).
struct FileTime {
    std::string file;
    long long nanoseconds = 0;
};
std::mutex filesLock;
std::vector<FileTime> files;
thread_local int depth = 0;

void Add(const char* file, long long nanoseconds) {
    const std::lock_guard<std::mutex> lock(filesLock);
    for (FileTime& each : files) {
        if (each.file == file) {
            each.nanoseconds += nanoseconds;
            return;
        }
    }
    files.push_back({file, nanoseconds});
}

long long Nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

const char* FileOf(sqlite3* db) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    return file && *file ? file : nullptr;
}

template <typename Real>
Real Next(const char* name) {
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

// Times `call` when it is the outermost call on this thread and `db` is a file's connection.
template <typename Call>
int Timed(sqlite3* db, Call&& call) {
    const char* file = depth == 0 ? FileOf(db) : nullptr;
    ++depth;
    const long long start = file ? Nanoseconds() : 0;
    const int result = call();
    if (file) Add(file, Nanoseconds() - start);
    --depth;
    return result;
}

}  // namespace

extern "C" int sqlite3_step(sqlite3_stmt* statement) {
    static const auto real = Next<int (*)(sqlite3_stmt*)>("sqlite3_step");
    return Timed(sqlite3_db_handle(statement), [&] { return real(statement); });
}

extern "C" int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                            char** error) {
    static const auto real = Next<int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**)>(
        "sqlite3_exec");
    return Timed(db, [&] { return real(db, sql, callback, argument, error); });
}

extern "C" int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
    static const auto real =
        Next<int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**)>("sqlite3_prepare_v2");
    return Timed(db, [&] { return real(db, sql, bytes, statement, tail); });
}

namespace p2q::bench {

double SqliteFilesSeconds(std::string_view under, bool inside) {
    const std::lock_guard<std::mutex> lock(filesLock);
    long long nanoseconds = 0;
    for (const FileTime& each : files) {
        if ((std::string_view(each.file).substr(0, under.size()) == under) == inside) nanoseconds += each.nanoseconds;
    }
    return static_cast<double>(nanoseconds) / 1e9;
}

}  // namespace p2q::bench
