#include "source/source_mirror.h"

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"
#include "source/source_loader.h"

namespace p2q {

SourceMirror::SourceMirror(std::string file, std::function<void()> pump)
    : file_(std::move(file)),
      pump_(std::move(pump)),
      jet_(OpenSourceFile(file_, pump_)),
      tableNames_(SourceTableNames(*jet_)),
      database_(SqliteDatabase::OpenInMemory()),
      functions_(std::make_unique<MirrorFunctions>(*database_)) {
    if (pump_) database_->SetPump(pump_);
}

SourceMirror::~SourceMirror() = default;

void SourceMirror::SetPump(std::function<void()> pump) {
    pump_ = std::move(pump);
    database_->SetPump(pump_);
}

bool SourceMirror::IsLoadable(std::string_view name) {
    for (const auto& table : SourceTablesToLoad()) {
        if (table == name) return true;
    }
    return false;
}

const MirrorTable* SourceMirror::Loaded(std::string_view name) const {
    const auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : &found->second;
}

const MirrorTable* SourceMirror::Load(std::string_view name) {
    if (const MirrorTable* loaded = Loaded(name)) return loaded;
    if (!IsLoadable(name)) return nullptr;
    if (!jet_) jet_ = OpenSourceFile(file_, pump_);
    const std::string tableName(name);
    if (!SourceHasTable(*jet_, tableName)) return nullptr;
    MirrorTable& table = tables_[tableName];
    try {
        LoadSourceTable(*jet_, tableName, *database_, table, file_, pump_);
    } catch (...) {
        tables_.erase(tableName);
        throw;
    }
    // The file's bytes are not kept beside the mirror; a table named later reads the file anew.
    jet_.reset();
    return &table;
}

void SourceMirror::Index(std::string_view name) {
    const auto found = tables_.find(name);
    if (found == tables_.end() || found->second.indexed) return;
    CreateSourceIndexes(*database_, found->second, file_);
    found->second.indexed = true;
}

void SourceMirror::FileChanged() { jet_.reset(); }

void SourceMirror::Write(std::string_view table, const std::string& column, std::int64_t rowid, const std::string* text) {
    SqliteStatement write =
        database_->Prepare("update " + QuoteIdentifier(table) + " set " + QuoteIdentifier(column) + "=? where rowid=?");
    if (text) {
        write.BindBytes(1, *text);
    } else {
        write.BindNull(1);
    }
    write.BindInt64(2, rowid);
    if (!write.Execute()) Fail("无法修改表 "_cp + std::string(table) + " 的第 "_cp + std::to_string(rowid) + " 行"_cp);
}

void SourceMirror::Fail(const std::string& what) const {
    database_->Fail(what + "（源文件 "_cp + file_ + "）"_cp);
}

}  // namespace p2q
