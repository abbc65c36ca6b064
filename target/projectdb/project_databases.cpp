#include "target/projectdb/project_databases.h"

#include <vector>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "pub/file_copy.h"
#include "pub/ini_file.h"
#include "target/measure_seed.h"
#include "target/names.h"
#include "target/projectdb/sqlite_access.h"
#include "target/rule_library.h"

namespace p2q {

sqlite3* OpenExistingDatabase(std::string_view path) {
    const std::u8string native = NativePath(ResolvePath(path)).u8string();
    const std::string file(native.begin(), native.end());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Opening is lazy: read the schema now, so a file that is not a database is refused here
    // rather than by every later statement.
    if (!LookupStatement(db, "select count(*) from sqlite_master").Step()) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

namespace {

// SQLite calls this every so many steps of a long statement.
int PumpDuringStatement(void* databases) {
    static_cast<const ProjectDatabases*>(databases)->Pump();
    return 0;  // go on
}

void CloseDatabase(sqlite3*& db) {
    if (db == nullptr) return;
    ReleaseStatementCache(db);
    sqlite3_close(db);
    db = nullptr;
}

}  // namespace

bool ProjectDatabases::OpenLibrary(std::string_view path) {
    ForgetLibraryReads();  // they were of the library closed now
    CloseDatabase(library_);
    library_ = OpenExistingDatabase(path);
    Opened(library_);
    return library_ != nullptr;
}

bool ProjectDatabases::OpenProject(std::string_view path) {
    CloseDatabase(project_);
    project_ = OpenExistingDatabase(path);
    Opened(project_);
    return project_ != nullptr;
}

void ProjectDatabases::Opened(sqlite3* db) {
    if (db == nullptr) return;
    EnableStatementCache(db);
    sqlite3_progress_handler(db, 100000, PumpDuringStatement, this);
}

void ProjectDatabases::Close() {
    ForgetLibraryReads();
    CloseDatabase(library_);
    CloseDatabase(project_);
}

namespace {

struct ProjectPaths {
    std::string ruleDatabase, projectTemplate, archiveTemplate, setup;
    std::string projectDatabase, archive;
};

ProjectPaths PathsOf(std::string_view projectFolder, std::string_view ruleLibraryFolder) {
    const RuleLibraryFiles& files = LibraryFiles();
    return {JoinPath(ruleLibraryFolder, files.ruleDatabase),
            JoinPath(ruleLibraryFolder, files.projectDatabase),
            JoinPath(ruleLibraryFolder, files.archive),
            JoinPath(ruleLibraryFolder, files.setup),
            JoinPath(projectFolder, files.projectDatabase),
            JoinPath(projectFolder, files.archive)};
}

// The message of a refused input, or empty when the folder may be created.
std::string CheckInputs(const ProjectDatabases& databases, std::string_view projectFolder, const ProjectPaths& paths) {
    if (DirectoryExists(projectFolder)) {
        return "文件名（工程号）： "_cp + databases.Shown(projectFolder) +
               " 已经存在，\r\n请重新输入文件名（工程号）或另选工程保存路径！"_cp;
    }
    for (const std::string* file :
         {&paths.ruleDatabase, &paths.projectTemplate, &paths.archiveTemplate, &paths.setup}) {
        if (!FileExists(*file)) return "缺少： "_cp + databases.Shown(*file) + "！"_cp;
    }
    return {};
}

void LayOutProjectFolder(std::string_view projectFolder, std::string_view projectNumber,
                         const ProjectPaths& paths) {
    ForceDirectories(projectFolder);
    CopyFilesByPattern(paths.projectTemplate, paths.projectDatabase, false);
    CopyFilesByPattern(paths.archiveTemplate, paths.archive, false);
    for (const IniEntry& entry : ProjectDbArchiveEntries(projectNumber)) {
        WriteIniString(paths.archive, entry.section, entry.key, entry.value);
    }
}

// Inserts one seed row as row `sort` of 措施表; every column name is quoted, every value bound.
bool InsertSeedRow(sqlite3* project, const MeasureSeedRow& row, int sort) {
    const ProjectDbNames& names = ProjectNames();
    std::string columns = QuoteIdentifier(names.sort);
    std::string placeholders = "?";
    std::vector<std::string> values{std::to_string(sort)};
    for (const SeedField& seed : row.fields) {
        columns += "," + QuoteIdentifier(seed.field);
        placeholders += ",?";
        values.push_back(seed.text);
    }
    const std::string sql = "insert into " + QuoteIdentifier(names.measuresTable) + "(" + columns +
                            ") values(" + placeholders + ")";
    return RunStatement(project, sql, values);
}

bool SeedMeasures(sqlite3* project, const std::string& setup) {
    int sort = 0;
    for (const MeasureSeedRow& row : ReadMeasureSeedRows(setup, ProjectDbSeedSection())) {
        if (!InsertSeedRow(project, row, ++sort)) return false;
    }
    return true;
}

// Shows `message` with both databases closed; returns false for the caller to pass on.
bool FailOpen(ProjectDatabases& databases, const std::string& message) {
    databases.Close();
    databases.Messages().PlainMessage(message);
    return false;
}

}  // namespace

bool CreateProjectDatabase(ProjectDatabases& databases, std::string_view projectFolder,
                           std::string_view ruleLibraryFolder, std::string_view projectNumber) {
    databases.SetRuleLibraryFolder(ruleLibraryFolder);
    const ProjectPaths paths = PathsOf(projectFolder, ruleLibraryFolder);
    if (const std::string refusal = CheckInputs(databases, projectFolder, paths); !refusal.empty()) {
        databases.Messages().PlainMessage(refusal);
        return false;
    }
    LayOutProjectFolder(projectFolder, projectNumber, paths);

    static const std::string cannotOpen = "无法打开"_cp;
    if (!databases.OpenLibrary(paths.ruleDatabase)) {
        return FailOpen(databases, cannotOpen + databases.Shown(paths.ruleDatabase) + "!");
    }
    if (!databases.OpenProject(paths.projectDatabase) || !RunStatement(databases.Project(), "BEGIN")) {
        return FailOpen(databases, cannotOpen + databases.Shown(paths.projectDatabase) + "!");
    }
    if (!SeedMeasures(databases.Project(), paths.setup)) {
        return FailOpen(databases, "措施表无法增加记录"_cp);
    }
    if (!RunStatement(databases.Project(), "COMMIT")) {
        return FailOpen(databases, "无法写入措施表"_cp);
    }
    return true;
}

void CloseProjectDatabases(ProjectDatabases& databases) { databases.Close(); }

LibraryReadScope::LibraryReadScope(sqlite3* library) {
    if (library && sqlite3_get_autocommit(library) && sqlite3_exec(library, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        library_ = library;
    }
}

LibraryReadScope::~LibraryReadScope() {
    if (library_ && !sqlite3_get_autocommit(library_)) sqlite3_exec(library_, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace p2q
