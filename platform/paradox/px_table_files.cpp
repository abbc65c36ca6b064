/*
 * Handles Paradox tables as files on disk: a .DB and the files that share its stem. Emptying,
 * deleting and renaming a table, and reading its fields, first go through RequireTable, so a
 * missing .DB fails as NotFound before anything is changed. The record copy instead opens two
 * ParadoxTable objects and uses their cursor and edit calls. No state is kept between calls, and a
 * ParadoxTable already open on the same files does not see what is done here.
 */
#include "platform/paradox/px_table_files.h"

#include <filesystem>
#include <system_error>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/paradox/px_data_file.h"
#include "platform/paradox/px_file.h"
#include "platform/paradox/px_header.h"
#include "platform/paradox/px_memo_file.h"
#include "platform/paradox/px_messages.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_paths.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q {
namespace {

bool HasBlobFields(const std::vector<ParadoxField>& fields) {
    for (const auto& field : fields) {
        if (IsParadoxBlobType(field.type)) return true;
    }
    return false;
}

// Keeps the dot, so the result can be added to a new base path. The name must contain a dot:
// without one rfind gives npos and substr throws std::out_of_range.
std::string Extension(const std::string& path) {
    const std::string name = ExtractFileName(path);
    return name.substr(name.rfind('.'));
}

std::string RequireTable(std::string_view folder, std::string_view table) {
    const std::string db = px::TableFilePath(folder, table, ".DB");
    if (!FileExists(db)) throw px::MakeError(ErrorKind::NotFound, db, "找不到表文件"_cp, "no such table");
    return db;
}

// A file that is already gone is no error: remove then returns false and leaves the error code
// clear.
void RemoveFile(const std::string& file) {
    std::error_code code;
    std::filesystem::remove(NativePath(file), code);
    if (code) throw px::MakeError(ErrorKind::Io, file, "无法删除表文件"_cp, code.message());
}

// A missing .MB is created afresh, so emptying also works on a table that ParadoxTable::Open
// refuses for want of its memo file.
void EmptyMemoFile(const std::string& mb) {
    if (FileExists(mb)) {
        px::MemoFile(NativePath(mb), mb, px::ReadWholeFile(NativePath(mb), mb)).Clear();
    } else {
        px::WriteNewFile(NativePath(mb), px::MemoFile::NewFileBytes(), mb);
    }
}

}  // namespace

// Needs neither the records nor the .MB: at most 65535 bytes are read, however large the table is.
std::vector<ParadoxField> ParadoxTableFields(std::string_view folder, std::string_view table) {
    const std::string db = RequireTable(folder, table);
    // The header comes first and gives its own size, which a 16-bit count holds.
    return px::ParseHeader(px::ReadFileStart(NativePath(db), db, 0xFFFF), db).fields;
}

bool ParadoxTableExists(std::string_view folder, std::string_view table) {
    return FileExists(px::TableFilePath(folder, table, ".DB"));
}

// Replaces a table of the same name. Once the old files are removed, a failed write does not bring
// them back.
void CreateParadoxTable(std::string_view folder, std::string_view table, const std::vector<ParadoxField>& fields,
                        const ParadoxTableOptions& options) {
    const std::string stem = px::TableStem(table);
    const std::string base = JoinPath(ResolvePath(folder), stem);
    std::string header;
    try {
        header = px::BuildHeader(fields, options, stem + ".DB");  // checked before anything goes
    } catch (const Error& error) {
        // BuildHeader was given only the bare file name, so the full path is put in front here.
        throw Error(error.kind(), base + ".DB: " + error.what());
    }
    for (const std::string& file : px::CompanionFiles(folder, table)) RemoveFile(file);
    px::WriteNewFile(NativePath(base + ".DB"), header, base + ".DB");
    if (HasBlobFields(fields)) px::WriteNewFile(NativePath(base + ".MB"), px::MemoFile::NewFileBytes(), base + ".MB");
}

void EmptyParadoxTable(std::string_view folder, std::string_view table) {
    const std::string db = RequireTable(folder, table);
    px::DataFile data(NativePath(db), db, px::ReadWholeFile(NativePath(db), db));
    if (data.Header().Keyed()) {
        throw px::MakeError(ErrorKind::Refused, db, "带主键的表不能清空"_cp,
                            "the table is keyed and its primary index (.PX) is not maintained here");
    }
    // Records first: a memo file cut short after them holds nothing that a record still needs.
    data.Clear();
    if (HasBlobFields(data.Header().fields)) EmptyMemoFile(px::TableFilePath(folder, table, ".MB"));
}

std::size_t CopyParadoxRecords(std::string_view source_folder, std::string_view source,
                               std::string_view target_folder, std::string_view target,
                               const std::function<void(std::size_t copied)>& each) {
    ParadoxTable from = ParadoxTable::Open(source_folder, source);
    ParadoxTable to = ParadoxTable::Open(target_folder, target);
    // Written whole at the end: a record at a time would write every one twice (record and count).
    to.HoldWrites();
    // An exception in the copy skips Save, and the held writes go with the object: the target's
    // files stay as they were.
    const std::size_t copied = CopyParadoxRecords(from, to, each);
    to.Save();
    return copied;
}

// Each source record becomes one new target record, its fields matched by name. Unless the caller
// holds the target's writes, every Post is stored at once and records copied before a failure
// remain.
std::size_t CopyParadoxRecords(ParadoxTable& from, ParadoxTable& to,
                               const std::function<void(std::size_t copied)>& each) {
    std::vector<std::pair<int, int>> pairs;  // target field, source field
    for (std::size_t i = 0; i < to.Fields().size(); ++i) {
        const int match = from.FindField(to.Fields()[i].name);
        // AutoInc fields are left NULL so that Post numbers them; fields without a match stay NULL
        // too. Source fields A, B and target fields B, ID (AutoInc), C give the single pair (0,
        // 1).
        if (match >= 0 && to.Fields()[i].type != ParadoxType::AutoInc) pairs.emplace_back(static_cast<int>(i), match);
    }
    std::size_t copied = 0;
    for (from.First(); !from.Eof(); from.Next()) {
        try {
            to.Append();
            for (const auto& [field, source_field] : pairs) to.SetFrom(field, from, source_field);
            to.Post();
        } catch (const Error& error) {
            // Counts only finished records, so a failure with copied at 2 names source record 3.
            throw Error(error.kind(), std::string(error.what()) + "; " + from.FileName() + ": " +
                                          px::RecordWords(copied + 1));
        }
        ++copied;
        // Called outside the try, so what it throws ends the copy unchanged.
        if (each) each(copied);
    }
    return copied;
}

void DeleteParadoxTable(std::string_view folder, std::string_view table) {
    const std::string db = RequireTable(folder, table);
    RemoveFile(db);  // the table is gone with its .DB; the companions follow
    // A file left by a failure here still makes RenameParadoxTable refuse this name.
    for (const std::string& file : px::CompanionFiles(folder, table)) RemoveFile(file);
}

void RenameParadoxTable(std::string_view folder, std::string_view table, std::string_view new_name) {
    RequireTable(folder, table);
    const std::string new_stem = px::TableStem(new_name);
    // Any file under the new name blocks the rename, so no file is overwritten; renaming a table
    // to its own name is refused as well.
    const std::vector<std::string> taken = px::CompanionFiles(folder, new_name);
    if (!taken.empty()) {
        throw px::MakeError(ErrorKind::Refused, taken.front(), "同名的表文件已存在，不能改名"_cp, "the new name is taken");
    }
    const std::string base = JoinPath(ResolvePath(folder), new_stem);
    std::vector<std::pair<std::string, std::string>> done;
    for (const std::string& file : px::CompanionFiles(folder, table)) {
        const std::string renamed = base + Extension(file);
        std::error_code code;
        std::filesystem::rename(NativePath(file), NativePath(renamed), code);
        if (code) {
            std::error_code ignored;
            // Undoes the renames made so far; errors here are ignored so that the first failure is
            // the one reported.
            for (const auto& [old_name, new_file] : done) std::filesystem::rename(NativePath(new_file), NativePath(old_name), ignored);
            throw px::MakeError(ErrorKind::Io, file, "无法给表文件改名"_cp, code.message());
        }
        done.emplace_back(file, renamed);
    }
}

}  // namespace p2q
