#pragma once
// Updating text and memo columns of existing rows, the way the Jet engine does it: a row that
// still fits its page is rewritten in place (the rows below it shift); a row that no longer fits
// moves to a page of the table with room, or to a new page registered in the table's page map,
// and its home slot becomes a pointer to it, so that its location stays valid.
//
//     JetUpdateBatch batch(path);
//     batch.Set("DEGCLJK", location, "Mark", "0001");   // checked at once, applied on Commit
//     batch.Set("QDGCLJK", other, "QDH", std::nullopt);  // null
//     batch.Commit();                                    // all or nothing
//
// The whole batch is applied to a copy of the file in memory and written as a new file beside
// the original, flushed, and renamed over it: the file on disk is either unchanged or fully
// updated.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/jet/jet_atomic_write.h"
#include "platform/jet/jet_types.h"

namespace p2q {
namespace jet {
class JetFile;
}  // namespace jet

class JetUpdateBatch {
public:
    // Reads the file. Fails with Error(Io) when it cannot be read, Error(Format) when it is not a
    // readable Jet 4 database.
    explicit JetUpdateBatch(const std::filesystem::path& path);
    // The same over a file read already (JetDatabase::TakeFile), whose bytes the batch changes.
    explicit JetUpdateBatch(jet::JetFile file);
    ~JetUpdateBatch();
    JetUpdateBatch(const JetUpdateBatch&) = delete;
    JetUpdateBatch& operator=(const JetUpdateBatch&) = delete;

    // Records a new value (code page 936, or null) for `column` of the row at `location`. Fails
    // at once with Error(NotFound) for an unknown table or column, Error(Refused) when the column
    // is not Text or Memo, is covered by an index, or the text is longer than the column's size.
    void Set(std::string_view table, const JetRowLocation& location, std::string_view column,
             std::optional<std::string_view> value);
    // Number of recorded changes.
    std::size_t Size() const;
    // Makes room for `changes` changes at once (a large batch is then held once, not regrown).
    void Reserve(std::size_t changes);
    // Applies every change and replaces the file. Fails with Error(NotFound) when a location holds
    // no row of its table, Error(Format) when the file is damaged where a change lands, Error(Io)
    // when the file cannot be replaced (read-only, locked, disk full, folder gone); in every
    // failure the file on disk is unchanged. A batch commits once. `pump`, when given, is called
    // every few thousand changes, so that a window stays painted while a large batch is applied.
    void Commit(const std::function<void()>& pump = {});
    // Applies every change like Commit, but only writes the new file beside `replacing` (the file
    // read, or the file that the file read is a staged copy of) without putting it in place: that
    // happens when the result is committed, and it is removed when the result goes. Fails like
    // Commit; the files on disk are then unchanged.
    jet::StagedReplacement Stage(const std::filesystem::path& replacing, const std::function<void()>& pump = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace p2q
