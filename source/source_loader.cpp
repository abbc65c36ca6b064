/*
 * Reads tables of a Jet database file into rows held in memory, and writes changed column values
 * into a staged copy that can then replace the file. Loading records the page and slot of each row
 * in scan order, and staging turns a rowid back into that place, so both halves depend on the same
 * numbering. Engine errors met while opening or scanning are reworded to name the file. Long work
 * calls the caller's pump, either between rows or while a second thread reads.
 */
#include "source/source_loader.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/jet/jet_atomic_write.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/jet_update.h"
#include "platform/text/codepage.h"
#include "source/mirror_schema.h"

namespace p2q {
namespace {

// The kind chosen here later tells Keep which field of a JetValue to read, so the two switches
// must agree. Decimal joins Double and is held as a real; a type not listed becomes Other and is
// kept as rendered text.
SourceKind KindOf(JetType type) {
    switch (type) {
        case JetType::Boolean: return SourceKind::Boolean;
        case JetType::Byte:
        case JetType::Integer:
        case JetType::Long: return SourceKind::Integer;
        case JetType::Currency: return SourceKind::Currency;
        case JetType::Single: return SourceKind::Single;
        case JetType::Double:
        case JetType::Decimal: return SourceKind::Double;
        case JetType::DateTime: return SourceKind::DateTime;
        case JetType::Text:
        case JetType::Memo: return SourceKind::Text;
        default: return SourceKind::Other;
    }
}

// Null is tested before the kind, so a null stays a null in a column of whatever type. Currency is
// read from the floating field, like Single and Double.
void Keep(SourceRows& rows, std::size_t column, const JetValue& value, SourceKind kind) {
    if (value.IsNull()) {
        rows.AddNull(column);
        return;
    }
    switch (kind) {
        case SourceKind::Integer:
        case SourceKind::Boolean: rows.AddInteger(column, value.integer); return;
        case SourceKind::Double:
        case SourceKind::Single:
        case SourceKind::Currency: rows.AddReal(column, value.floating); return;
        case SourceKind::Text: rows.AddText(column, value.bytes); return;
        default:
            // Dates, binaries and the like: the text the engine renders is all the statements use.
            rows.AddText(column, JetValueText(value));
            return;
    }
}

// What a failure of the mirror while loading is said to be: the file cannot be loaded.
std::string CannotLoad(const std::string& file) { return "源文件 "_cp + file + " 无法载入"_cp; }

// Thrown from a scan callback to end the scan early.
struct ScanStopped {};

// An error of the Jet engine about the source file as the user reads it: what is wrong with which
// file, in Chinese; the engine's own text follows for developers.
[[noreturn]] void FailSource(const Error& error, const std::string& path) {
    std::string what;
    switch (error.kind()) {
        case ErrorKind::Format:
            what = "源文件 "_cp + path + " 不是有效的PKPM工程量接口文件（Jet 4.0 数据库），或文件已损坏。"_cp;
            break;
        case ErrorKind::NotFound: what = "源文件 "_cp + path + " 中缺少需要的表或列。"_cp; break;
        default: what = "源文件 "_cp + path + " 无法读取。"_cp; break;
    }
    // The error kind is passed on and only the text changes, so a caller can still tell a
    // malformed file from a missing table.
    throw Error(error.kind(), what + "\r\n(" + error.what() + ")");
}

JetDatabase OpenJet(const std::string& path) {
    try {
        return JetDatabase::OpenSystemPath(path);
    } catch (const Error& error) {
        FailSource(error, path);
    }
}

}  // namespace

std::unique_ptr<SourceRows> LoadSourceTable(const JetDatabase& database, const std::string& name, MirrorTable& table,
                                            const std::string& file, const std::function<void()>& pump) {
    const JetTableInfo& info = database.Table(name);
    table.name = name;
    for (const auto& column : info.columns) table.columns.push_back({column.name, KindOf(column.type)});
    // The columns must be complete by now: the rows are built from them, and the scan below finds
    // each value's kind by its position in them.
    auto rows = std::make_unique<SourceRows>(table.columns);
    rows->Reserve(info.rowCount);
    table.locations.reserve(info.rowCount);
    // Tells apart two sources of Error inside the scan: storing a value in memory, and the engine
    // reading the file. Only the first sets the flag, so a storage failure is not reported as a
    // damaged file. Exceptions that are not Error, such as one a pump throws to stop the load,
    // pass through unchanged.
    bool keepFailed = false;
    try {
        database.Scan(name, [&](const JetRowLocation& at, std::span<const JetValue> row) {
            try {
                for (std::size_t i = 0; i < row.size(); ++i) Keep(*rows, i, row[i], table.columns[i].kind);
            } catch (...) {
                keepFailed = true;
                throw;
            }
            rows->EndRow();
            // One location is added for each finished row, so locations[n] belongs to rowid n + 1.
            // StageSourceChanges relies on this to find the row in the file again.
            table.locations.push_back({at.page, at.slot});
            if (pump && table.locations.size() % 4096 == 0) pump();
        });
    } catch (const Error& error) {
        if (keepFailed) throw Error(error.kind(), CannotLoad(file) + "："_cp + error.what());
        FailSource(error, file);  // the file is damaged: said in the user's words
    }
    return rows;
}

const std::vector<std::string>& SourceTablesToLoad() {
    static const std::vector<std::string> tables = {"QDGCLJK", "DEGCLJK"};
    return tables;
}

std::unique_ptr<JetDatabase> OpenSourceFile(const std::string& path, const std::function<void()>& pump) {
    if (!pump) return std::make_unique<JetDatabase>(OpenJet(path));
    std::future<std::unique_ptr<JetDatabase>> reading;
    try {
        // The path is captured by value, so the thread does not depend on the caller's string.
        reading = std::async(std::launch::async, [path] { return std::make_unique<JetDatabase>(OpenJet(path)); });
    } catch (const std::system_error&) {
        return std::make_unique<JetDatabase>(OpenJet(path));  // no thread to be had: read here
    }
    while (reading.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) pump();
    // An error raised on the reading thread is rethrown here, in the caller's thread.
    return reading.get();
}

std::vector<std::string> SourceTableNames(const JetDatabase& database) { return database.TableNames(); }

bool SourceHasTable(const JetDatabase& database, const std::string& name) { return database.HasTable(name); }

struct StagedSourceFile::Copy {
    jet::StagedReplacement staged;
};

StagedSourceFile::StagedSourceFile() : copy_(std::make_unique<Copy>()) {}
// Defined here because destroying the unique_ptr needs Copy to be complete, which it is only in
// this source file.
StagedSourceFile::~StagedSourceFile() = default;

std::string StagedSourceFile::CopyPath() const { return SystemPath(copy_->staged.Copy()); }

void StagedSourceFile::Commit() { copy_->staged.Commit(); }

std::unique_ptr<StagedSourceFile> StageSourceChanges(const std::string& path, const std::string& readFrom,
                                                     const std::vector<SourceColumnChanges>& changes,
                                                     const std::function<void()>& pump,
                                                     std::shared_ptr<JetDatabase> read) {
    std::optional<JetUpdateBatch> changing;
    // The bytes read for the load serve when they are of the file as it still is; otherwise (a copy
    // staged before, or a file changed since) the file is read again.
    if (read && read->File().Path() == NativePath(readFrom) && read->File().UnchangedOnDisk()) {
        changing.emplace(std::move(*read).TakeFile());
    } else {
        changing.emplace(NativePath(readFrom));
    }
    // Gives up this call's share of the database before the changes are gathered, so that it can
    // be freed if nobody else holds it.
    read.reset();
    JetUpdateBatch& batch = *changing;
    std::size_t total = 0;
    // Sizes are summed before the main loop, which releases each column's rows as soon as they are
    // batched.
    for (const auto& column : changes) total += column.rows->Size();
    batch.Reserve(total);
    for (const auto& column : changes) {
        for (std::size_t i = 0; i < column.rows->Size(); ++i) {
            // Rowids start at 1 and locations at 0, so rowid 1 reads locations[0]. A rowid outside
            // the table makes at() throw instead of addressing a wrong row.
            const RowLocation& at = column.table->locations.at(static_cast<std::size_t>(column.rows->Rowid(i) - 1));
            batch.Set(column.table->name, JetRowLocation{at.page, at.row}, *column.column, column.rows->Value(i));
            if (pump && batch.Size() % 4096 == 0) pump();
        }
        column.rows->Release();
    }
    // No file is staged for an empty batch; the caller must test for null before calling Commit.
    if (batch.Size() == 0) return nullptr;
    auto staged = std::make_unique<StagedSourceFile>();
    // The copy is staged for `path` even when the bytes came from `readFrom`, so committing a copy
    // built on an earlier one still replaces the source file.
    staged->copy_->staged = batch.Stage(NativePath(path), pump);
    return staged;
}

void RemoveAbandonedSourceCopies(const std::string& path) { jet::RemoveAbandonedCopies(NativePath(path)); }

void ScanSourceColumn(const std::string& path, const std::string& table, const std::string& column,
                      const std::function<bool(const std::string&)>& visit) {
    const JetDatabase database = OpenJet(path);
    // This check and the column check stand outside the try block, so their messages reach the
    // caller as written and are not wrapped by FailSource.
    if (!database.HasTable(table)) {
        throw Error(ErrorKind::NotFound, "源文件 "_cp + path + " 中没有表 "_cp + table);
    }
    const int index = database.Table(table).ColumnIndex(column);
    if (index < 0) {
        throw Error(ErrorKind::NotFound, "源文件 "_cp + path + " 的表 "_cp + table + " 中没有列 "_cp + column);
    }
    try {
        database.Scan(table, [&](const JetRowLocation&, std::span<const JetValue> row) {
            // The callback returns nothing to the scan, so an exception is the way to end it
            // early; it is caught below and the function then returns normally.
            if (!visit(JetValueText(row[static_cast<std::size_t>(index)]))) throw ScanStopped{};
        });
    } catch (const ScanStopped&) {
    } catch (const Error& error) {
        FailSource(error, path);
    }
}

}  // namespace p2q
