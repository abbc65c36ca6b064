// Builds one SQLite database file from SQL text files, for the sample rule libraries:
//   p2q_make_sample_db <output.db> <file.sql>...
// The output is written beside its final name and renamed at the end, so a failed run never
// leaves a half-built database where the build expects a finished one.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace {

bool ReadWhole(const std::filesystem::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool RunFile(sqlite3* db, const std::filesystem::path& file) {
    std::string sql;
    if (!ReadWhole(file, sql)) {
        std::cerr << "cannot read " << file << "\n";
        return false;
    }
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::cerr << file << ": " << (error ? error : "unknown error") << "\n";
        sqlite3_free(error);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = p2q::Utf8Arguments(argc, argv);
    argc = static_cast<int>(args.size());
    if (argc < 3) {
        std::cerr << "usage: p2q_make_sample_db <output.db> <file.sql>...\n";
        return 2;
    }
    const std::filesystem::path output = p2q::PathFromUtf8(args[1]);
    std::filesystem::path partial = output;
    partial += ".partial";
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);

    sqlite3* db = nullptr;
    const std::u8string partialUtf8 = partial.u8string();  // SQLite takes file names as UTF-8
    if (sqlite3_open(reinterpret_cast<const char*>(partialUtf8.c_str()), &db) != SQLITE_OK) {
        std::cerr << "cannot create " << partial << "\n";
        sqlite3_close(db);
        return 1;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 2; ok && i < argc; ++i) ok = RunFile(db, p2q::PathFromUtf8(args[static_cast<std::size_t>(i)]));
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok) {
        std::filesystem::remove(partial, ignored);
        return 1;
    }
    std::error_code renamed;
    std::filesystem::rename(partial, output, renamed);
    if (renamed) {
        std::cerr << "cannot rename " << partial << " to " << output << ": " << renamed.message() << "\n";
        return 1;
    }
    return 0;
}
