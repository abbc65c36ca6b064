/*
 * Serves one source file through a mirror that is made on first use, and carries a change two
 * ways: into the mirror at once, and into the write-back's kept changes for the file. Lookups by
 * name meet in Table(), which lets a started write end before it loads a further table. The tables
 * and columns handed out belong to the mirror and end with it in Close(). A commit runs in the
 * order stage, wait, replace.
 */
#include "source/source_connection.h"

#include <exception>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"
#include "source/source_mirror.h"

namespace p2q {

SourceConnection::SourceConnection() = default;
// Defined here, where SourceMirror is a complete type: the unique_ptr to it cannot be destroyed
// where only the forward declaration is seen.
SourceConnection::~SourceConnection() = default;

void SourceConnection::SetFile(std::string_view path) {
    // Closing first lets a write still running end under the old path, and the note is cleared
    // afterwards because that write may add to it. If Close() throws, the old path and its note
    // stay.
    Close();
    file_ = path;
    writeBack_.ClearNote();
}

void SourceConnection::SetPump(std::function<void()> pump) {
    // Statements that another thread runs (details opened ahead) never turn the window's pump.
    if (pump) {
        pump = [pump = std::move(pump), owner = std::this_thread::get_id()] {
            if (std::this_thread::get_id() == owner) pump();
        };
    }
    pump_ = std::move(pump);
    if (mirror_) mirror_->SetPump(pump_);
}

void SourceConnection::Open() {
    if (mirror_) return;
    mirror_ = std::make_unique<SourceMirror>(file_, pump_);
    mirror_->KeepFileRead(keepFileForWriteBack_);
    if (!preloadOnOpen_.empty()) mirror_->Preload(std::exchange(preloadOnOpen_, {}));
}

void SourceConnection::Close() {
    std::exception_ptr failure;
    try {
        writeBack_.Finish({});
    } catch (...) {
        failure = std::current_exception();  // thrown once everything is closed
    }
    writeBack_.Drop();
    mirror_.reset();
    // These pointers lead into the mirror just destroyed; if they stayed, SetValue() with the same
    // names would skip its lookup and use them.
    setColumn_ = {};
    preloadOnOpen_.clear();
    keepFileForWriteBack_ = false;
    if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> SourceConnection::TableNames() {
    Open();
    return mirror_->TableNames();
}

SqliteDatabase& SourceConnection::Mirror() {
    Open();
    return mirror_->Database();
}

SqliteStatement SourceConnection::PrepareStatement(std::string_view sql) {
    Open();
    return mirror_->PrepareStatement(sql);
}

const MirrorTable* SourceConnection::Table(std::string_view name) {
    Open();
    // A table with kept changes was loaded before its first change, so a request for it, including
    // one through the function that StageWriteBacks() hands over, returns here without waiting for
    // the write.
    if (const MirrorTable* loaded = mirror_->Loaded(name)) return loaded;
    if (!SourceMirror::IsLoadable(name)) return nullptr;
    FinishWriteBacks();  // the file is read as the write-back leaves it
    return mirror_->Load(name);
}

const SourceRows& SourceConnection::Rows(const MirrorTable& table) {
    Open();
    return mirror_->Rows(table);
}

void SourceConnection::Preload(std::string_view name) {
    // A file not read yet: reading it is the first statement's to do, with its errors.
    if (!mirror_) {
        preloadOnOpen_ = name;
        return;
    }
    if (!writeBack_.Started()) mirror_->Preload(name);
}

bool SourceConnection::Preloading() const { return mirror_ && mirror_->IsPreloading(); }

const MirrorColumn& SourceConnection::ColumnOf(std::string_view table, std::string_view column,
                                               const MirrorTable** tableOf) {
    const MirrorTable* loaded = Table(table);
    if (tableOf) *tableOf = loaded;
    if (!loaded) throw Error(ErrorKind::NotFound, "源文件中没有表 "_cp + std::string(table) + "（源文件 "_cp + file_ + "）"_cp);
    const MirrorColumn* found = loaded->Column(column);
    if (!found) {
        throw Error(ErrorKind::NotFound, "表 "_cp + std::string(table) + " 中没有列 "_cp + std::string(column) +
                                             "（源文件 "_cp + file_ + "）"_cp);
    }
    return *found;
}

void SourceConnection::SetValue(std::string_view table, std::string_view column, std::int64_t rowid,
                                const SourceValue& old, const SourceValue& value) {
    if (old == value) return;
    // A pass writes one column of many rows: the column is found once for them.
    if (!setColumn_.stored || table != setColumn_.table || column != setColumn_.column) {
        setColumn_ = {};
        const MirrorTable* loaded = nullptr;
        const MirrorColumn& found = ColumnOf(table, column, &loaded);
        setColumn_ = {std::string(table), std::string(column), loaded, &found};
    }
    const MirrorColumn& stored = *setColumn_.stored;
    const auto* text = std::get_if<std::string>(&value);
    // The mirror goes first: when Write() throws, no change is kept for the file that the mirror
    // lacks. A value without text goes on as a null pointer here and as nullopt below.
    mirror_->Write(*setColumn_.loaded, stored, rowid, text);
    writeBack_.Keep(table, stored.name, rowid, text ? std::optional<std::string_view>(*text) : std::nullopt);
}

std::vector<std::string> SourceConnection::DistinctTexts(std::string_view table, std::string_view column) {
    const MirrorColumn& stored = ColumnOf(table, column);
    return mirror_->DistinctTexts(*Table(table), stored);
}

void SourceConnection::SetValuesFrom(std::string_view table, std::string_view column, std::string_view fromColumn,
                                     const ValueFor& valueFor) {
    const MirrorColumn& stored = ColumnOf(table, column);
    const MirrorColumn& from = ColumnOf(table, fromColumn);
    // Only rows whose value changes are changed, and only they are written into the file.
    writeBack_.Keep(table, stored.name, mirror_->SetValuesFrom(*Table(table), stored, from, valueFor));
}

void SourceConnection::KeepFileForWriteBack() {
    keepFileForWriteBack_ = true;
    if (mirror_) mirror_->KeepFileRead(true);
}

void SourceConnection::StageWriteBacks() {
    FinishWriteBacks();
    std::shared_ptr<JetDatabase> read;
    if (keepFileForWriteBack_ && mirror_) {
        // The file as read is handed over once, and the flag goes down with it: a later stage
        // passes a null pointer, as a commit in between may have replaced the file.
        read = mirror_->TakeFileRead();
        mirror_->KeepFileRead(false);
        keepFileForWriteBack_ = false;
    }
    writeBack_.Start(
        file_, [this](const std::string& table) { return Table(table); }, std::move(read));
}

bool SourceConnection::FinishWriteBacks() {
    if (!writeBack_.Started()) return true;
    return writeBack_.Finish(pump_);
}

bool SourceConnection::CommitWriteBacks() {
    StageWriteBacks();
    // With nothing staged the note decides: no changes and an empty note give true, while a write
    // that failed earlier, in a wait whose result Table() or StageWriteBacks() ignored, has left
    // its reason in the note and gives false.
    if (!FinishWriteBacks() || !writeBack_.Staged()) return writeBack_.Note().empty();
    const bool written = writeBack_.Commit();
    if (written && mirror_) mirror_->FileChanged();  // a table loaded later is read anew
    return written;
}

void SourceConnection::DropWriteBacks() noexcept { writeBack_.Drop(); }

const std::string& SourceConnection::SourceNote() {
    FinishWriteBacks();
    return writeBack_.Note();
}

}  // namespace p2q
