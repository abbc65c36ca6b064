#include "target/legacy/table_rebuild.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"
#include "platform/paradox/px_table_files.h"
#include "platform/paradox/px_table_paths.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "pub/file_copy.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

struct RebuildFiles {
    std::string folder;
    std::string oldDb, oldMb;    // the table's files as they are named (letter case kept)
    std::string workDb, workMb;  // the working table's
    std::string keptMb;          // the old .MB while the new one replaces it
};

RebuildFiles FilesOf(std::string_view folder, std::string_view table, std::string_view workName) {
    RebuildFiles files;
    files.folder = ResolvePath(folder);
    files.oldDb = ResolvePath(JoinPath(files.folder, std::string(table) + ".DB"));
    files.oldMb = ResolvePath(JoinPath(files.folder, std::string(table) + ".MB"));
    files.workDb = JoinPath(files.folder, std::string(workName) + ".DB");
    files.workMb = JoinPath(files.folder, std::string(workName) + ".MB");
    files.keptMb = files.oldMb + ".p2q-old.tmp";
    return files;
}

[[noreturn]] void Fail(const std::string& what, const std::string& file, const std::error_code& code) {
    throw Error(ErrorKind::Io, what + file + "（" + Cp936FromUtf8(code.message()) + "）");
}

void RemoveQuietly(const std::string& file) {
    std::error_code ignored;
    fs::remove(NativePath(file), ignored);
}

// Removes the working table's files and the kept .MB of an earlier rebuild that was stopped;
// other files of the folder, whatever their names, are left alone.
void RemoveWorkFiles(const RebuildFiles& files, std::string_view workName) {
    for (const std::string& file : px::CompanionFiles(files.folder, workName)) RemoveQuietly(file);
    RemoveQuietly(files.keptMb);
}

void Rename(const std::string& from, const std::string& to) {
    std::error_code code;
    if (WriteFails("library-rename")) code = std::make_error_code(std::errc::no_space_on_device);
    if (!code) fs::rename(NativePath(from), NativePath(to), code);
    if (code) Fail("无法给表文件改名："_cp, from + " -> " + to, code);
}

void KeepOldMemos(const RebuildFiles& files) {
    std::error_code code;
    fs::create_hard_link(NativePath(files.oldMb), NativePath(files.keptMb), code);
    if (!code) return;
    // File systems without hard links: a copy serves the same.
    code.clear();
    CopyOneFile(NativePath(files.oldMb), NativePath(files.keptMb), false, code);
    if (code) Fail("无法保留备注文件："_cp, files.oldMb, code);
}

// The index files of the old table (primary .PX, secondary .X?? and .Y??): the rebuilt table has
// no keys, so they describe nothing any more.
void RemoveOldIndexes(const RebuildFiles& files, std::string_view table) {
    for (const std::string& file : px::IndexFiles(files.folder, table)) RemoveQuietly(file);
}

}  // namespace

void RebuildTableWithField(ParadoxTable old, std::string_view folder, std::string_view table,
                           std::string_view workName, const ParadoxField& field,
                           const std::function<void(ParadoxTable&)>& complete, const RebuildHooks& hooks) {
    const auto step = [&hooks](RebuildStep which) {
        if (hooks.pump) hooks.pump();
        if (hooks.beforeStep) hooks.beforeStep(which);
    };
    const RebuildFiles files = FilesOf(folder, table, workName);
    std::vector<ParadoxField> fields = old.Fields();
    const ParadoxTableOptions options = old.Options();
    { const ParadoxTable closed = std::move(old); }
    fields.push_back(field);
    const bool withMemos = FileExists(files.oldMb);

    RemoveWorkFiles(files, workName);
    bool memosReplaced = false;
    try {
        step(RebuildStep::CreateTable);
        CreateParadoxTable(files.folder, workName, fields, options);
        if (withMemos) {
            step(RebuildStep::CopyMemos);
            std::error_code code;
            CopyOneFile(NativePath(files.oldMb), NativePath(files.workMb), false, code);
            if (code) Fail("无法复制备注文件："_cp, files.oldMb, code);
        }
        {
            // A new table: copied into and completed in memory, written whole once.
            ParadoxTable work = ParadoxTable::Open(files.folder, workName);
            work.HoldWrites();
            step(RebuildStep::CopyRecords);
            {
                ParadoxTable from = ParadoxTable::Open(files.folder, table);
                CopyParadoxRecords(from, work, [&hooks](std::size_t copied) {
                    if (hooks.pump && copied % 32 == 0) hooks.pump();
                });
            }
            step(RebuildStep::Complete);
            complete(work);
            work.Save(hooks.pump);
        }  // closed before its files are renamed
        if (withMemos) {
            step(RebuildStep::KeepOldMemos);
            KeepOldMemos(files);
            step(RebuildStep::ReplaceMemos);
            Rename(files.workMb, files.oldMb);
            memosReplaced = true;
        }
        step(RebuildStep::ReplaceTable);
        Rename(files.workDb, files.oldDb);
    } catch (...) {
        if (memosReplaced) {
            std::error_code ignored;
            fs::rename(NativePath(files.keptMb), NativePath(files.oldMb), ignored);
        }
        RemoveWorkFiles(files, workName);
        throw;
    }
    step(RebuildStep::Tidy);
    RemoveOldIndexes(files, table);
    RemoveWorkFiles(files, workName);
}

void RemoveRebuildLeftovers(std::string_view folder, std::string_view table, std::string_view workName) {
    RemoveWorkFiles(FilesOf(folder, table, workName), workName);
}

}  // namespace p2q
