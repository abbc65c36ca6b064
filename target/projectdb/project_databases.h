#pragma once
// The state of one project-database import: the rule library database (建筑2013.DB in the rule
// library folder), the project database (工程库.DB in the new project folder) and the rule
// library folder. CreateProjectDatabase checks the inputs, lays out the project folder, opens both
// databases and seeds the measures table; CloseProjectDatabases closes them. In between, the mix
// coding and one import use them:
//
//   ProjectDatabases databases(ui.messages);
//   if (!CreateProjectDatabase(databases, projectFolder, ruleLibraryFolder, projectNumber)) return;
//   CodeProjectMixes(databases);
//   ImportProjectByQuota(...databases...);
//   CloseProjectDatabases(databases);
//
// ProjectDbRoute (project_route.h) runs these steps for the import command.
//
// The libraries 资源库, 定额库 and 项目库 are read from Library(); 清单表 and 措施表 live in
// Project(). A transaction left open by a stopped import is rolled back by the close. Messages of
// the route go to the MessageSink's plain message dialog.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sqlite/sqlite_database.h"
#include "platform/ui/ui.h"
#include "target/material_lines.h"

namespace p2q {

// The mixes of 资源库 by their mix code, each list of codes (编号) in Sort order. Read once per
// import, when a replacement is first looked for: 资源库 has no index on the mix code, and the
// library does not change while an import runs.
struct MixCodeIndex {
    bool read = false;
    std::unordered_map<std::string, std::vector<std::string>> codesByMixCode;
};

// A row of 资源库 as the material lines read it (system texts).
using ResourceRow = ResourceRecord;

// A row of 定额库 as the imports take it: the columns a quota row is filled from, and the unit.
struct QuotaRow {
    std::string code, name, unit, basePrice1, labour1, material1, machine1, materials, feeClass;
};

class ProjectDatabases {
public:
    explicit ProjectDatabases(MessageSink& messages) : messages_(messages) {}
    // Closes whatever is still open (library first), so no handle outlives the import.
    ~ProjectDatabases() { Close(); }
    ProjectDatabases(const ProjectDatabases&) = delete;
    ProjectDatabases& operator=(const ProjectDatabases&) = delete;

    // The rule library database and the project database; null while closed.
    SqliteDatabase* Library() const { return library_.get(); }
    SqliteDatabase* Project() const { return project_.get(); }
    // The rule library folder, without a trailing separator.
    const std::string& RuleLibraryFolder() const { return ruleLibraryFolder_; }
    MessageSink& Messages() const { return messages_; }

    void SetRuleLibraryFolder(std::string_view folder) { ruleLibraryFolder_ = folder; }
    // How the route's messages name a path: as the user knows it (the window shows Windows paths);
    // the path itself while unset.
    void SetPathShown(std::function<std::string(std::string_view)> shown) { pathShown_ = std::move(shown); }
    std::string Shown(std::string_view path) const { return pathShown_ ? pathShown_(path) : std::string(path); }
    // Lets window messages through now and then during long statements and loops, so that the
    // window stays painted while a large library is coded or read. Set it before opening.
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
    void Pump() const {
        if (pump_) pump_();
    }
    // Opens the existing SQLite file at `path` (a system path) as the rule library or project
    // database, in place of one open before: false when it is missing or not an SQLite database
    // (nothing is open then; OpenFailure() says why).
    bool OpenLibrary(std::string_view path);
    bool OpenProject(std::string_view path);
    // SQLite's reason for the last open that failed.
    const std::string& OpenFailure() const { return openFailure_; }
    // Closes the rule library database, then the project database; closed ones are skipped.
    void Close();

    // The mixes by mix code (see MixCodeIndex).
    MixCodeIndex& MixCodes() { return mixCodes_; }
    // Rows of 资源库 by 编号, each kept once it has been read: an import looks up the same
    // resources for many quotas, and the library does not change while it runs.
    std::unordered_map<std::string, ResourceRow>& ResourceRows() { return resourceRows_; }
    // Codes that 资源库 lacks, each with the report its lookup left (the lookup was prepared and
    // found no row): the same lookup would find nothing again while the library does not change.
    std::unordered_map<std::string, std::string>& MissingResources() { return missingResources_; }
    // Rows of 定额库 by 编号, each kept once it has been read (none: the library has no such quota);
    // an import by bill item looks up the same quotas for many items.
    std::unordered_map<std::string, std::optional<QuotaRow>>& QuotaRows() { return quotaRows_; }
    // Material lines composed from the library, by MaterialLinesKey: those whose composition
    // reported nothing, which the same list gives again while the library does not change.
    std::unordered_map<std::string, TextList>& ComposedMaterialLines() { return composedMaterialLines_; }
    // The component lines of composite resources, kept between compositions (ResourceLibrary).
    ResourceLibrary::ComponentLines& ComponentLines() { return componentLines_; }
    // Forgets what was read from the library; called whenever the library may have changed.
    void ForgetLibraryReads() { LetGoOfLibraryReads({}); }
    // The same a part at a time, the memory given back, with `turn` (when set) called after each:
    // freeing the reads of a large import at once would hold the window for tens of milliseconds.
    void LetGoOfLibraryReads(const std::function<void()>& turn);

private:
    std::unique_ptr<SqliteDatabase> Open(std::string_view path);

    MessageSink& messages_;
    std::function<void()> pump_;
    std::function<std::string(std::string_view)> pathShown_;
    std::unique_ptr<SqliteDatabase> library_;
    std::unique_ptr<SqliteDatabase> project_;
    std::string ruleLibraryFolder_;
    std::string openFailure_;
    MixCodeIndex mixCodes_;
    std::unordered_map<std::string, ResourceRow> resourceRows_;
    std::unordered_map<std::string, std::string> missingResources_;
    std::unordered_map<std::string, std::optional<QuotaRow>> quotaRows_;
    std::unordered_map<std::string, TextList> composedMaterialLines_;
    ResourceLibrary::ComponentLines componentLines_;
};

// Creates the project: refuses an existing project folder and a rule library folder without
// 建筑2013.DB, 工程库.DB, 000.GC or Setup.ini; creates the folder, copies 工程库.DB and 000.GC,
// writes the project number into 000.GC (工程号, 工程编号), opens both databases and inserts the
// measures seed rows of Setup.ini into 措施表 in one transaction. The files are laid out in the
// folder that `createFolder` makes and returns (the import command's staging folder); without it,
// in the project folder itself. True with both databases open; false after one plain message, with
// both closed. Throws Error(Io) when the folder cannot be created or a template cannot be copied
// into it, Error(Settings) when 000.GC cannot be written.
bool CreateProjectDatabase(ProjectDatabases& databases, std::string_view projectFolder,
                           std::string_view ruleLibraryFolder, std::string_view projectNumber,
                           const std::function<std::string()>& createFolder = {});

// Closes the rule library database, then the project database.
void CloseProjectDatabases(ProjectDatabases& databases);

// `message`, the route's fixed text for what could not be done, followed on a line of its own by
// why the last statement on `database` failed, as SQLite says it ("database or disk is full");
// `message` alone when that statement did not fail (a lookup that found nothing).
std::string WithReason(const std::string& message, const SqliteDatabase& database);

// Holds one read transaction on the rule library while an import reads it, so that its many
// lookups neither lock the file nor check it for changes one by one. The import only reads the
// library; the transaction ends (nothing to write) when the scope ends. Meanwhile the library is
// share-locked: another program that writes to it waits or is told the file is busy, as during
// any read of it, only for the length of the import. Without the scope, as when the transaction
// cannot begin, every lookup reads on its own.
class LibraryReadScope {
public:
    explicit LibraryReadScope(SqliteDatabase* library);
    ~LibraryReadScope();
    LibraryReadScope(const LibraryReadScope&) = delete;
    LibraryReadScope& operator=(const LibraryReadScope&) = delete;

private:
    SqliteDatabase* library_ = nullptr;  // null when no transaction was begun
};

}  // namespace p2q
