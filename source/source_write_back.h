#pragma once
// The changes that the two write-backs (bill codes in QDGCLJK.QDH, order keys in DEGCLJK.Mark)
// make to the mirror, kept for the source file, and their way into the file as one unit: on a
// thread of their own they are written into a new copy beside the file (staged), and the copy
// replaces the file only when the import has succeeded (Commit); an import that does not succeed
// drops it (Drop), so that the file is either unchanged or holds every change. A file that cannot
// take them (read-only, locked, damaged, a column too short) is left as it was, and Note() says why.
//
// The owner (SourceConnection) decides when to wait: Finish() waits for a write started; the
// destructor waits too, since the write reads the owner's loaded tables, and drops the copy.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/changed_rows.h"
#include "source/mirror_schema.h"

namespace p2q {

class JetDatabase;

class StagedSourceFile;

class SourceWriteBack {
public:
    SourceWriteBack();
    // Waits for a write still running (what it threw is lost then: Finish() to have it) and drops a
    // copy that was not committed.
    ~SourceWriteBack();
    SourceWriteBack(const SourceWriteBack&) = delete;
    SourceWriteBack& operator=(const SourceWriteBack&) = delete;

    // Keeps the new value (a text, or null) of `column` of row `rowid` of `table`.
    void Keep(std::string_view table, std::string_view column, std::int64_t rowid, std::optional<std::string_view> value);
    // Keeps new values of `column` of several rows of `table`.
    void Keep(std::string_view table, std::string_view column, ChangedRows rows);

    // Whether a write has been started and not finished.
    bool Started() const { return writing_.valid(); }
    // Starts writing every change kept into a new copy of the file at `file` (a system path), on a
    // thread of its own (or, when no thread can be had, when Finish() is called); the copy holds the
    // changes of a copy staged before too. Nothing when none is kept. `tableOf` gives the loaded
    // table of a name, whose row locations the write reads: those tables stay as they are until
    // Finish(). A write started before must be finished first. `read`, when given, is the file as
    // read already (JetDatabase), whose bytes the write takes instead of reading the file again,
    // unless it starts from a copy staged before.
    void Start(const std::string& file, const std::function<const MirrorTable*(const std::string&)>& tableOf,
               std::shared_ptr<JetDatabase> read = nullptr);
    // Waits for the write started, calling `pump` (when set) every 20 ms. True when none was started
    // or its copy is staged; false when the file cannot take the changes (no copy is left then, none
    // staged before either, and Note() says why). Rethrows anything else the write threw.
    bool Finish(const std::function<void()>& pump);
    // Whether a copy is waiting to replace the file.
    bool Staged() const { return staged_ != nullptr; }
    // Puts the staged copy in place of the file: true when done or none was staged; false when the
    // file could not be replaced (it is unchanged, the copy removed, and Note() says why). A write
    // started must be finished first.
    bool Commit();
    // Waits for a write still running (letting no messages through), then removes the staged copy
    // and forgets the changes kept: the file stays as it is.
    void Drop() noexcept;

    // Empty, or why the file was left unchanged, one line per write that failed (a system text).
    const std::string& Note() const { return note_; }
    // Forgets the note, and that the file could not take changes: a new run begins.
    void ClearNote() {
        note_.clear();
        failed_ = false;
    }

private:
    // The changes kept for one column of one table.
    struct PendingColumn {
        std::string table;
        std::string column;
        ChangedRows rows;
    };
    PendingColumn& PendingFor(std::string_view table, std::string_view column);
    void AddToNote(const std::string& failure);

    // What a write leaves: its copy, or why there is none.
    struct Written {
        std::shared_ptr<StagedSourceFile> staged;
        std::string failure;
    };

    std::vector<PendingColumn> pending_;
    std::future<Written> writing_;
    std::shared_ptr<StagedSourceFile> staged_;  // the copy that waits for Commit()
    std::string note_;
    bool failed_ = false;  // a write failed: the file takes none of the changes
};

}  // namespace p2q
