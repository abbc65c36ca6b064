#pragma once
// The changes that the two write-backs (bill codes in QDGCLJK.QDH, order keys in DEGCLJK.Mark)
// make to the mirror, kept for the source file, and their write into the file as one unit on a
// thread of its own: the file is either unchanged or holds every change. A file that cannot take
// them (read-only, locked, damaged, a column too short) is left as it was, and Note() says why.
//
// The owner (SourceConnection) decides when to wait: Finish() waits for a write started; the
// destructor waits too, since the write reads the owner's loaded tables.

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/changed_rows.h"
#include "source/mirror_schema.h"

namespace p2q {

class SourceWriteBack {
public:
    SourceWriteBack() = default;
    // Waits for a write still running; what it threw is lost then (Finish() to have it).
    ~SourceWriteBack();
    SourceWriteBack(const SourceWriteBack&) = delete;
    SourceWriteBack& operator=(const SourceWriteBack&) = delete;

    // Keeps the new value (a text, or null) of `column` of row `rowid` of `table`.
    void Keep(std::string_view table, std::string_view column, std::int64_t rowid, std::optional<std::string_view> value);
    // Keeps new values of `column` of several rows of `table`.
    void Keep(std::string_view table, std::string_view column, ChangedRows rows);
    // Forgets the changes kept and not started.
    void DropKept() { pending_.clear(); }

    // Whether a write has been started and not finished.
    bool Started() const { return writing_.valid(); }
    // Starts writing every change kept into the file at `file` (a system path), on a thread of its
    // own (or, when no thread can be had, when Finish() is called); nothing when none is kept.
    // `tableOf` gives the loaded table of a name, whose row locations the write reads: those tables
    // stay as they are until Finish(). A write started before must be finished first.
    void Start(const std::string& file, const std::function<const MirrorTable*(const std::string&)>& tableOf);
    // Waits for the write started, calling `pump` (when set) every 20 ms. True when none was started
    // or it succeeded; false when the file could not take the changes (it is unchanged, and Note()
    // says why). Rethrows anything else the write threw.
    bool Finish(const std::function<void()>& pump);

    // Empty, or why the file was left unchanged, one line per write that failed (a system text).
    const std::string& Note() const { return note_; }
    void ClearNote() { note_.clear(); }

private:
    // The changes kept for one column of one table.
    struct PendingColumn {
        std::string table;
        std::string column;
        ChangedRows rows;
    };
    PendingColumn& PendingFor(std::string_view table, std::string_view column);

    std::vector<PendingColumn> pending_;
    std::future<std::string> writing_;  // the write started: its failure, or empty
    std::string note_;
};

}  // namespace p2q
