#include "target/projectdb/project_databases.h"

#include <vector>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "pub/file_copy.h"
#include "pub/ini_file.h"
#include "target/measure_seed.h"
#include "target/names.h"
#include "target/rule_library.h"

namespace p2q {

std::unique_ptr<SqliteDatabase> ProjectDatabases::Open(std::string_view path) {
    std::unique_ptr<SqliteDatabase> database;
    try {
        database = SqliteDatabase::OpenExisting(path);
    } catch (const Error& error) {
        // The route's own message names the file; SQLite's reason follows it.
        openFailure_ = error.what();
        const std::string named = std::string(path) + "："_cp;
        if (openFailure_.starts_with(named)) openFailure_.erase(0, named.size());
        return nullptr;
    }
    database->SetPump([this] { Pump(); });
    return database;
}

bool ProjectDatabases::OpenLibrary(std::string_view path) {
    ForgetLibraryReads();  // they were of the library closed now
    library_.reset();
    library_ = Open(path);
    // Room for the whole library in SQLite's page cache (its default holds 2 MB): an import looks
    // up thousands of quotas and resources all over it, which would read every page many times.
    if (library_) library_->Run("PRAGMA cache_size=-65536");
    return library_ != nullptr;
}

bool ProjectDatabases::OpenProject(std::string_view path) {
    project_.reset();
    project_ = Open(path);
    return project_ != nullptr;
}

void ProjectDatabases::LetGoOfLibraryReads(const std::function<void()>& turn) {
    const auto letGo = [&turn](auto& kept) {
        std::remove_reference_t<decltype(kept)>().swap(kept);
        if (turn) turn();
    };
    mixCodes_ = {};
    letGo(composedMaterialLines_);
    letGo(componentLines_);
    letGo(resourceRows_);
    letGo(missingResources_);
    letGo(quotaRows_);
}

void ProjectDatabases::Close() {
    ForgetLibraryReads();
    library_.reset();
    project_.reset();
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

// Copies one template into the project folder. The copy skips a file it cannot copy without a word,
// so whether the file arrived is checked here.
void CopyTemplate(const std::string& from, const std::string& to) {
    if (CopyFilesByPattern(from, to, false) != 1 || !FileExists(to)) {
        throw Error(ErrorKind::Io, "无法复制 "_cp + from + " 到 "_cp + to);
    }
}

// Throws Error(Io) when a template cannot be copied, and Error(Settings) when 000.GC cannot be
// written.
void LayOutProjectFolder(std::string_view projectNumber, const ProjectPaths& paths) {
    CopyTemplate(paths.projectTemplate, paths.projectDatabase);
    CopyTemplate(paths.archiveTemplate, paths.archive);
    for (const IniEntry& entry : ProjectDbArchiveEntries(projectNumber)) {
        WriteIniString(paths.archive, entry.section, entry.key, entry.value);
    }
}

// Inserts one seed row as row `sort` of 措施表; every column name is quoted, every value bound.
bool InsertSeedRow(SqliteDatabase& project, const MeasureSeedRow& row, int sort) {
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
    return project.Run(sql, values);
}

bool SeedMeasures(SqliteDatabase& project, const std::string& setup) {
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
                           std::string_view ruleLibraryFolder, std::string_view projectNumber,
                           const std::function<std::string()>& createFolder) {
    databases.SetRuleLibraryFolder(ruleLibraryFolder);
    ProjectPaths paths = PathsOf(projectFolder, ruleLibraryFolder);
    if (const std::string refusal = CheckInputs(databases, projectFolder, paths); !refusal.empty()) {
        databases.Messages().PlainMessage(refusal);
        return false;
    }
    if (createFolder) {
        paths = PathsOf(createFolder(), ruleLibraryFolder);
    } else if (!ForceDirectories(projectFolder)) {
        throw Error(ErrorKind::Io, "无法创建文件夹 "_cp + databases.Shown(projectFolder));
    }
    LayOutProjectFolder(projectNumber, paths);

    static const std::string cannotOpen = "无法打开"_cp;
    if (!databases.OpenLibrary(paths.ruleDatabase)) {
        return FailOpen(databases, cannotOpen + databases.Shown(paths.ruleDatabase) + "!\r\n(" + databases.OpenFailure() + ")");
    }
    const std::string cannotOpenProject = cannotOpen + databases.Shown(paths.projectDatabase) + "!";
    if (!databases.OpenProject(paths.projectDatabase)) {
        return FailOpen(databases, cannotOpenProject + "\r\n(" + databases.OpenFailure() + ")");
    }
    if (!databases.Project()->Run("BEGIN")) return FailOpen(databases, WithReason(cannotOpenProject, *databases.Project()));
    if (!SeedMeasures(*databases.Project(), paths.setup)) {
        return FailOpen(databases, WithReason("措施表无法增加记录"_cp, *databases.Project()));
    }
    if (!databases.Project()->Run("COMMIT")) {
        return FailOpen(databases, WithReason("无法写入措施表"_cp, *databases.Project()));
    }
    return true;
}

std::string WithReason(const std::string& message, const SqliteDatabase& database) {
    switch (sqlite3_errcode(database.Handle())) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return message;  // nothing failed: a lookup found nothing
        default: return message + "\r\n(" + database.ErrorText() + ")";
    }
}

void CloseProjectDatabases(ProjectDatabases& databases) { databases.Close(); }

LibraryReadScope::LibraryReadScope(SqliteDatabase* library) {
    if (library && sqlite3_get_autocommit(library->Handle()) && library->Run("BEGIN")) library_ = library;
}

// A read transaction that cannot end is rolled back when the library closes: there is nothing in it
// to keep.
LibraryReadScope::~LibraryReadScope() {
    if (library_ && !sqlite3_get_autocommit(library_->Handle()) && !library_->Run("COMMIT")) library_->Run("ROLLBACK");
}

}  // namespace p2q
