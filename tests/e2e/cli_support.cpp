/*
 * Runs pkpm2quelo-cli and prepares and inspects the files around such a run. A test copies a rule
 * library into its temporary root, builds the arguments with ImportArgs, passes them to RunCli and
 * reads the written database back through ReadRows. ExecSql changes a database before a run. Each
 * database function opens and closes its own connection, so no handle is held while the program
 * runs.
 */
#include "tests/e2e/cli_support.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace p2q::test {
namespace fs = std::filesystem;

namespace {

// Works on UTF-8 bytes: the first pattern is the three-byte form of U+E02F, a private-use
// character that would not show in a failure message.
std::string Readable(std::string text) {
    const auto replace = [&text](const std::string& from, const std::string& to) {
        // Stepping by the length of the replacement keeps the search from scanning text it has
        // just inserted.
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
            text.replace(at, from.size(), to);
        }
    };
    replace("\xEE\x80\xAF", "¦");
    replace("\r\n", "⏎");
    return text;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args) {
    const CommandResult result = RunProgram(ProgramFile("pkpm2quelo-cli"), args);
    return CliRun{result.status, result.output};
}

fs::path CopySampleRuleLibrary(const fs::path& root) {
    const fs::path from = fs::path(P2Q_BINARY_DIR) / "bin" / u8"定额_建筑2013";
    const fs::path to = root / u8"定额_建筑2013";
    fs::create_directories(to);
    // Copies these five files by name, and a missing one makes copy_file throw. Overwriting lets a
    // test call this again on the same root to undo its damage.
    for (const char8_t* name : {u8"建筑2013.DB", u8"工程库.DB", u8"000.GC", u8"Setup.ini", u8"DeHuansuan.ini"}) {
        fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
    }
    return to;
}

fs::path CopySampleLegacyLibrary(const fs::path& root) {
    const fs::path from = fs::path(P2Q_BINARY_DIR) / "bin" / u8"定额_建筑2005";
    const fs::path to = root / u8"定额_建筑2005";
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    return to;
}

std::vector<std::string> ReadRows(const fs::path& file, const std::string& table, const std::vector<std::string>& columns) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Utf8(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails, so it is closed before the
        // throw.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    std::string sql = "select ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? "," : "") + ("\"" + columns[i] + "\"");
    sql += " from \"" + table + "\" order by Sort";
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    // A statement that cannot be prepared gives an empty result, as an empty table does; only a
    // failed open throws.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
                if (c) row += "|";
                const auto* text = sqlite3_column_text(statement, c);
                // NULL and empty text stay apart: NULL reads "∅", empty text reads as nothing
                // between the bars.
                row += text ? Readable(reinterpret_cast<const char*>(text)) : "∅";
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void ExecSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error instead of a new empty database.
    const bool opened = sqlite3_open_v2(Utf8(file).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    char* error = nullptr;
    const bool ran = opened && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    // The message is copied before sqlite3_free releases it, and the throw waits until the handle
    // is closed.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (!ran) throw std::runtime_error("cannot run " + sql + " on " + file.string() + ": " + message);
}

std::vector<std::string> ImportArgs(const fs::path& root, const fs::path& source, const std::string& project,
                                    const std::string& basis) {
    fs::create_directories(root / "projects");  // a save path is an existing folder
    // `root` is passed as library root too, so the library copy must lie directly in it. The
    // project folder itself is not created here.
    return {"import",       "--source",         source.string(), "--save-path", (root / "projects").string(),
            "--project",    project,            "--basis",       basis,         "--library-root",
            root.string()};
}

}  // namespace p2q::test
