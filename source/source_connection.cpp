#include "source/source_connection.h"

#include <exception>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "source/source_mirror.h"

namespace p2q {

SourceConnection::SourceConnection() = default;
SourceConnection::~SourceConnection() = default;

void SourceConnection::SetFile(std::string_view path) {
    Close();
    file_ = path;
    writeBack_.ClearNote();
}

void SourceConnection::SetPump(std::function<void()> pump) {
    pump_ = std::move(pump);
    if (mirror_) mirror_->SetPump(pump_);
}

void SourceConnection::Open() {
    if (mirror_) return;
    mirror_ = std::make_unique<SourceMirror>(file_, pump_);
}

void SourceConnection::Close() {
    std::exception_ptr failure;
    try {
        writeBack_.Finish({});
    } catch (...) {
        failure = std::current_exception();  // thrown once everything is closed
    }
    writeBack_.DropKept();
    mirror_.reset();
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

const MirrorTable* SourceConnection::Table(std::string_view name) {
    Open();
    if (const MirrorTable* loaded = mirror_->Loaded(name)) return loaded;
    if (!SourceMirror::IsLoadable(name)) return nullptr;
    FinishWriteBacks();  // the file is read as the write-back leaves it
    return mirror_->Load(name);
}

void SourceConnection::IndexTable(std::string_view name) {
    if (Table(name)) mirror_->Index(name);
}

const MirrorColumn& SourceConnection::ColumnOf(std::string_view table, std::string_view column) {
    const MirrorTable* loaded = Table(table);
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
    const std::string& stored = ColumnOf(table, column).name;
    const auto* text = std::get_if<std::string>(&value);
    mirror_->Write(table, stored, rowid, text);
    writeBack_.Keep(table, stored, rowid, text ? std::optional<std::string_view>(*text) : std::nullopt);
}

void SourceConnection::SetValuesFrom(std::string_view table, std::string_view column, std::string_view fromColumn,
                                     const ValueFor& valueFor) {
    const std::string stored = ColumnOf(table, column).name;
    const MirrorColumn& from = ColumnOf(table, fromColumn);
    // Only rows whose value changes are updated, and only they are written into the file.
    const std::string quotedColumn = QuoteIdentifier(stored);
    const std::string quotedFrom = QuoteIdentifier(from.name);
    const std::string sql = "update " + QuoteIdentifier(table) + " set " + quotedColumn + "=p2q_value_for(" + quotedFrom +
                            ") where p2q_changes(rowid," + quotedFrom + "," + quotedColumn + ")";
    const std::string what = "无法修改表 "_cp + std::string(table) + "（源文件 "_cp + file_ + "）"_cp;
    // The statement has changed the mirror: now the file is to follow.
    writeBack_.Keep(table, stored, mirror_->Functions().RunDerivedUpdate(sql, valueFor, from.kind, what));
}

bool SourceConnection::CommitWriteBacks() {
    CommitWriteBacksInBackground();
    return FinishWriteBacks();
}

void SourceConnection::CommitWriteBacksInBackground() {
    FinishWriteBacks();
    writeBack_.Start(file_, [this](const std::string& table) { return Table(table); });
}

bool SourceConnection::FinishWriteBacks() {
    if (!writeBack_.Started()) return true;
    const bool written = writeBack_.Finish(pump_);
    if (written && mirror_) mirror_->FileChanged();  // a table loaded later is read anew
    return written;
}

const std::string& SourceConnection::SourceNote() {
    FinishWriteBacks();
    return writeBack_.Note();
}

}  // namespace p2q
