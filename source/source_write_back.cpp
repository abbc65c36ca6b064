#include "source/source_write_back.h"

#include <chrono>
#include <memory>
#include <system_error>

#include "platform/error.h"
#include "source/source_loader.h"

namespace p2q {
namespace {

// Whether `error` of a write says that the file cannot take the changes (it cannot be written, is
// damaged, has lost a table or row since it was read, or a value does not fit): then the file is
// left as it was and the import goes on from the mirror.
bool FileCannotTakeChanges(const Error& error) {
    switch (error.kind()) {
        case ErrorKind::Io:
        case ErrorKind::Format:
        case ErrorKind::NotFound:
        case ErrorKind::Refused: return true;
        default: return false;
    }
}

}  // namespace

SourceWriteBack::SourceWriteBack() = default;

SourceWriteBack::~SourceWriteBack() { Drop(); }

SourceWriteBack::PendingColumn& SourceWriteBack::PendingFor(std::string_view table, std::string_view column) {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (it->table == table && it->column == column) return *it;
    }
    return pending_.emplace_back(PendingColumn{std::string(table), std::string(column), {}});
}

void SourceWriteBack::Keep(std::string_view table, std::string_view column, std::int64_t rowid,
                           std::optional<std::string_view> value) {
    PendingFor(table, column).rows.Add(rowid, value);
}

void SourceWriteBack::Keep(std::string_view table, std::string_view column, ChangedRows rows) {
    PendingColumn& pending = PendingFor(table, column);
    if (pending.rows.Empty()) {
        pending.rows = std::move(rows);
        return;
    }
    for (std::size_t i = 0; i < rows.Size(); ++i) pending.rows.Add(rows.Rowid(i), rows.Value(i));
}

void SourceWriteBack::AddToNote(const std::string& failure) {
    if (!note_.empty()) note_ += "\r\n";
    note_ += failure;
}

void SourceWriteBack::Start(const std::string& file,
                            const std::function<const MirrorTable*(const std::string&)>& tableOf,
                            std::shared_ptr<JetDatabase> read) {
    auto writing = std::make_shared<std::vector<PendingColumn>>();
    for (auto& column : pending_) {
        if (!column.rows.Empty()) writing->push_back(std::move(column));
    }
    pending_.clear();
    // Once the file could not take some changes, it takes none of this run's.
    if (writing->empty() || failed_) return;
    std::vector<SourceColumnChanges> changes;
    for (auto& column : *writing) changes.push_back({tableOf(column.table), &column.column, &column.rows});
    // A copy staged before stays until this one is written: the new copy is made from it.
    const std::string readFrom = staged_ ? staged_->CopyPath() : file;
    if (staged_) read.reset();
    std::function<Written()> write = [writing, changes = std::move(changes), file, readFrom,
                                      read]() mutable -> Written {
        // A file that cannot take the changes is told of; anything else fails the import, as it
        // would have without the thread (Finish rethrows it).
        try {
            return Written{StageSourceChanges(file, readFrom, changes, {}, std::move(read)), {}};
        } catch (const Error& error) {
            if (!FileCannotTakeChanges(error)) throw;
            return Written{nullptr, error.what()};
        }
    };
    try {
        writing_ = std::async(std::launch::async, write);
    } catch (const std::system_error&) {
        writing_ = std::async(std::launch::deferred, write);  // no thread to be had: written when awaited
    }
}

bool SourceWriteBack::Finish(const std::function<void()>& pump) {
    if (!writing_.valid()) return true;
    // The window stays painted while the end of a long write is awaited.
    while (writing_.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout) {
        if (pump) pump();
    }
    Written written = writing_.get();
    if (written.failure.empty()) {
        if (written.staged) staged_ = std::move(written.staged);  // the copy before goes with it
        return true;
    }
    // The file is to hold every change or none: a copy staged before goes too.
    staged_.reset();
    failed_ = true;
    AddToNote(written.failure);
    return false;
}

bool SourceWriteBack::Commit() {
    if (!staged_) return true;
    const std::shared_ptr<StagedSourceFile> staged = std::move(staged_);
    try {
        staged->Commit();
        return true;
    } catch (const Error& error) {
        AddToNote(error.what());
        failed_ = true;
        return false;
    }
}

void SourceWriteBack::Drop() noexcept {
    if (writing_.valid()) {
        try {
            writing_.get();  // its copy goes with it
        } catch (...) {
            // What the write threw does not matter: nothing of it is kept.
        }
    }
    staged_.reset();
    pending_.clear();
}

}  // namespace p2q
