/*
 * Keeps tables of the source file in memory and lets SQLite query them as virtual tables. A table
 * is loaded on request, or ahead of time on a second thread, and both ways end in Keep, which
 * registers the rows. While that thread runs it reads the opened file, so the owner must take up
 * or drop the loading before touching the file object. Changes go straight into the rows, after
 * SQLite has decided how a text is stored in a numeric column. SetValuesFrom returns its changes
 * by rowid, the form in which they can be staged for the file.
 */
#include "source/source_mirror.h"

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"
#include "source/source_loader.h"

namespace p2q {
namespace {

// Rows between two calls of the pump in a walk over a whole table.
constexpr std::size_t kRowsPerPump = 1u << 13;

std::string CannotChange(const MirrorTable& table, std::int64_t rowid) {
    return "无法修改表 "_cp + table.name + " 的第 "_cp + std::to_string(rowid) + " 行"_cp;
}

// Ends a loading on the second thread that is no longer wanted.
struct PreloadStopped {};

}  // namespace

// State shared with the loading thread, which holds a reference to it; it lives on the heap so
// that moving the owning pointer does not move it. `rows` is declared last and so destroyed first:
// the destructor of a future from std::async waits for the thread, which keeps the other members
// alive until it has ended.
struct SourceMirror::Preloading {
    std::string name;
    MirrorTable table;  // filled by the second thread until it is done
    // Set by the owning thread and polled by the loading one, hence atomic.
    std::atomic<bool> stop = false;
    std::future<std::unique_ptr<SourceRows>> rows;
};

// Members are initialised in the order of their declaration in the class: the table names need the
// opened file, and the functions and virtual tables need the database.
SourceMirror::SourceMirror(std::string file, std::function<void()> pump)
    : file_(std::move(file)),
      pump_(std::move(pump)),
      jet_(OpenSourceFile(file_, pump_)),
      tableNames_(SourceTableNames(*jet_)),
      database_(SqliteDatabase::OpenInMemory()),
      functions_(std::make_unique<MirrorFunctions>(*database_)),
      virtualTables_(std::make_unique<MirrorVirtualTables>(*database_, pump_)) {
    if (pump_) database_->SetPump(pump_);
}

// The loading thread uses members of this object, so it is told to stop and waited for before they
// are destroyed.
SourceMirror::~SourceMirror() { DropPreloaded(); }

void SourceMirror::SetPump(std::function<void()> pump) {
    pump_ = std::move(pump);
    database_->SetPump(pump_);
}

bool SourceMirror::IsLoadable(std::string_view name) {
    for (const auto& table : SourceTablesToLoad()) {
        // The comparison is exact, so a name in different letter case is not loadable.
        if (table == name) return true;
    }
    return false;
}

SqliteStatement SourceMirror::PrepareStatement(std::string_view sql) { return virtualTables_->PrepareWithExactLookups(sql); }

const MirrorTable* SourceMirror::Loaded(std::string_view name) const {
    const auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : &found->second;
}

const MirrorTable* SourceMirror::Load(std::string_view name) {
    // A pending loading is taken up first, whatever its name: the second thread is reading jet_,
    // which the steps below may use, replace or release. If it was the wanted table, the next line
    // finds it.
    if (preloading_) TakePreloaded(name);
    if (const MirrorTable* loaded = Loaded(name)) return loaded;
    if (!IsLoadable(name)) return nullptr;
    // The file may have been let go after an earlier load, taken by TakeFileRead, or dropped by
    // FileChanged.
    if (!jet_) jet_ = OpenSourceFile(file_, pump_);
    const std::string tableName(name);
    if (!SourceHasTable(*jet_, tableName)) return nullptr;
    MirrorTable table;
    std::unique_ptr<SourceRows> rows = LoadSourceTable(*jet_, tableName, table, file_, pump_);
    return &Keep(std::move(table), std::move(rows));
}

const MirrorTable& SourceMirror::Keep(MirrorTable table, std::unique_ptr<SourceRows> rows) {
    const std::string name = table.name;
    // Map nodes do not move when others are added, so this reference, and the pointers Load and
    // Loaded return, stay valid as further tables load.
    MirrorTable& kept = tables_[name] = std::move(table);
    try {
        // The reference is taken before the pointer is moved into the map; the rows themselves
        // stay where they are, so it remains good for Create.
        SourceRows& served = *rows;
        rows_[name] = std::move(rows);
        virtualTables_->Create(name, served, "源文件 "_cp + file_ + " 无法载入"_cp);
    } catch (...) {
        // Both entries are undone, so that Loaded does not report a table that SQLite cannot read.
        tables_.erase(name);
        rows_.erase(name);
        throw;
    }
    // The file's bytes are not kept beside the rows, unless the write-back takes them; a table
    // named later reads the file anew.
    if (!keepFileRead_) jet_.reset();
    return kept;
}

void SourceMirror::KeepFileRead(bool keep) { keepFileRead_ = keep; }

std::unique_ptr<JetDatabase> SourceMirror::TakeFileRead() {
    if (preloading_) return nullptr;  // the loading reads it
    // Leaves jet_ null, so a later load opens the file again.
    return std::move(jet_);
}

void SourceMirror::Preload(std::string_view name) {
    if (preloading_ || Loaded(name) || !IsLoadable(name)) return;
    if (!jet_) jet_ = OpenSourceFile(file_, pump_);
    auto preloading = std::make_unique<Preloading>();
    preloading->name = std::string(name);
    if (!SourceHasTable(*jet_, preloading->name)) return;
    Preloading& loading = *preloading;
    try {
        // The second thread reads only the file as read and what `loading` holds; this thread
        // leaves both alone until the loading is taken up or dropped.
        loading.rows = std::async(std::launch::async, [this, &loading] {
            return LoadSourceTable(*jet_, loading.name, loading.table, file_, [&loading] {
                // LoadSourceTable calls this as its pump after every 4096 rows, so a stop takes
                // effect at the next such point. PreloadStopped is not an Error, and therefore
                // passes through the loader without being reworded.
                if (loading.stop) throw PreloadStopped{};
            });
        });
    } catch (const std::system_error&) {
        return;  // no thread to be had: the table loads when it is asked for
    }
    // Set only once the thread has started, so a non-null preloading_ means there is a future to
    // wait for.
    preloading_ = std::move(preloading);
}

void SourceMirror::TakePreloaded(std::string_view wanted) {
    // A stop that the pump throws leaves the loading to be dropped with the mirror.
    while (preloading_->rows.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
        if (pump_) pump_();
    }
    // Moved out before get(), so that no loading is left pending even when get() throws.
    const std::unique_ptr<Preloading> loading = std::move(preloading_);
    std::unique_ptr<SourceRows> rows;
    try {
        rows = loading->rows.get();
    } catch (const Error&) {
        if (loading->name == wanted) throw;
        return;  // said when that table is asked for, and read again then
    }
    Keep(std::move(loading->table), std::move(rows));
}

void SourceMirror::DropPreloaded() noexcept {
    if (!preloading_) return;
    // The flag must be set before the wait, or the whole table would be loaded first. wait() does
    // not rethrow what the loading met; that goes away with the future.
    preloading_->stop = true;
    preloading_->rows.wait();
    preloading_.reset();
}

void SourceMirror::FileChanged() {
    // The thread must have ended before jet_ is released, because it reads from it. Tables loaded
    // already keep their rows.
    DropPreloaded();
    jet_.reset();
}

SourceRows& SourceMirror::RowsOf(const MirrorTable& table) { return *rows_.at(table.name); }

std::size_t SourceMirror::IndexOf(const MirrorTable& table, const MirrorColumn& column) const {
    // Works by address, so `column` must be an element of table.columns itself; a copy of it would
    // give a meaningless index. For table.columns[2] the result is 2.
    return static_cast<std::size_t>(&column - table.columns.data());
}

SourceRows::Value SourceMirror::StoredAs(SourceKind kind, const std::string& text) {
    if (KeepsTextsAsGiven(kind)) return SourceRows::Value{SourceRows::Type::Text, 0, 0, text};
    // A numeric column turns a text that reads as a number into that number: SQLite decides, in a
    // scratch table of the column's declared type.
    const std::string what = "无法修改源文件的内存数据库"_cp;
    const std::string table = "p2q_affinity_" + DeclaredTypeOf(kind);
    database_->MustRun("create temp table if not exists " + table + "(v " + DeclaredTypeOf(kind) + ")", what);
    // The scratch table is reused for each text of the same declared type; emptying it leaves the
    // select below a single row to find.
    database_->MustRun("delete from " + table, what);
    SqliteStatement insert = database_->Prepare("insert into " + table + " values(?)");
    insert.BindBytes(1, text);
    if (!insert.Execute()) database_->Fail(what);
    insert.Finalize();
    SqliteStatement read = database_->Prepare("select v from " + table);
    if (!read.Step()) database_->Fail(what);
    // The stored type shows what SQLite made of the text. Under integer affinity, for example,
    // "12" comes back as an integer, "1.5" as a real, and "abc" stays a text.
    switch (read.ColumnType(0)) {
        case SQLITE_INTEGER: return SourceRows::Value{SourceRows::Type::Integer, read.Int64(0)};
        case SQLITE_FLOAT: return SourceRows::Value{SourceRows::Type::Real, 0, read.Double(0)};
        default: return SourceRows::Value{SourceRows::Type::Text, 0, 0, text};
    }
}

void SourceMirror::Write(const MirrorTable& table, const MirrorColumn& column, std::int64_t rowid,
                         const std::string* text) {
    SourceRows& rows = RowsOf(table);
    // Valid rowids run from 1 to RowCount. The test for less than 1 comes first, so a negative
    // rowid is not cast to a huge unsigned number.
    if (rowid < 1 || static_cast<std::size_t>(rowid) > rows.RowCount()) Fail(CannotChange(table, rowid));
    const SourceRows::Value value = text ? StoredAs(column.kind, *text) : SourceRows::Value{};
    try {
        rows.Set(static_cast<std::size_t>(rowid - 1), IndexOf(table, column), value);
    } catch (const Error& error) {
        throw Error(ErrorKind::Io, CannotChange(table, rowid) + "："_cp + error.what() + "（源文件 "_cp + file_ + "）"_cp);
    }
}

std::vector<std::string> SourceMirror::DistinctTexts(const MirrorTable& table, const MirrorColumn& column) {
    return RowsOf(table).DistinctTexts(IndexOf(table, column));
}

ChangedRows SourceMirror::SetValuesFrom(const MirrorTable& table, const MirrorColumn& column, const MirrorColumn& from,
                                        const ValueFor& valueFor) {
    SourceRows& rows = RowsOf(table);
    const std::size_t target = IndexOf(table, column);
    const std::size_t source = IndexOf(table, from);
    ChangedRows changed;
    // Needed because lastFrom starts empty: without it a first row with empty text would look like
    // a repeat, and valueFor would not be asked.
    bool asked = false;
    std::string lastFrom;
    const std::string* lastValue = nullptr;
    const auto valueOf = [&](std::string_view text) {
        // Only the previous text is remembered, so the rows A, A, B, A ask three times. The text
        // is copied because the view passed in need not outlast its row.
        if (!asked || text != lastFrom) {
            lastValue = valueFor(text);
            lastFrom = text;
            asked = true;
        }
        return lastValue;
    };
    // This pass only reads. An exception from valueFor or the pump therefore leaves the rows
    // untouched, and `from` may even be the target column.
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        // The first call comes at row 8191, so a table of fewer than 8192 rows is walked without
        // one.
        if (pump_ && row % kRowsPerPump == kRowsPerPump - 1) pump_();
        const SourceRows::Value fromValue = rows.At(row, source);
        const std::string* value = nullptr;
        switch (fromValue.type) {
            case SourceRows::Type::Null: continue;
            case SourceRows::Type::Text: value = valueOf(fromValue.text); break;
            case SourceRows::Type::Integer: value = valueOf(RenderSourceValue(SourceValue(fromValue.integer), from.kind)); break;
            case SourceRows::Type::Real: value = valueOf(RenderSourceValue(SourceValue(fromValue.real), from.kind)); break;
        }
        if (!value) continue;
        const SourceRows::Value old = rows.At(row, target);
        // A row that already holds this very text is not recorded, so it is not written back
        // either.
        if (old.type == SourceRows::Type::Text && old.text == *value) continue;
        changed.Add(static_cast<std::int64_t>(row) + 1, *value);
    }
    // Every value is known: now the rows change, all of them or none.
    try {
        // Columns that keep texts as given take the whole list at once; for the others each text
        // first goes through StoredAs, which may turn it into a number.
        if (KeepsTextsAsGiven(column.kind)) {
            rows.SetTexts(target, changed);
        } else {
            for (std::size_t i = 0; i < changed.Size(); ++i) {
                const std::string text(*changed.Value(i));
                rows.Set(static_cast<std::size_t>(changed.Rowid(i) - 1), target, StoredAs(column.kind, text));
            }
        }
    } catch (const Error& error) {
        throw Error(ErrorKind::Io, "无法修改表 "_cp + table.name + "："_cp + error.what() + "（源文件 "_cp + file_ + "）"_cp);
    }
    return changed;
}

void SourceMirror::Fail(const std::string& what) const {
    database_->Fail(what + "（源文件 "_cp + file_ + "）"_cp);
}

}  // namespace p2q
