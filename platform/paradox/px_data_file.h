#pragma once
// The .DB file in memory: its header and its chain of data blocks, which gives the table's record
// order. Records are addressed by block and slot; inserting into a full block splits it, so that an
// insert moves at most one block's records. Changes are written by Commit: new blocks first, then
// the blocks that now point at them, the header last, so that a write cut short leaves the old
// chain intact wherever it can.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/paradox/px_file.h"
#include "platform/paradox/px_header.h"

namespace p2q::px {

struct RecordRef {
    std::uint16_t block = 0;
    std::uint16_t slot = 0;
    friend bool operator==(const RecordRef&, const RecordRef&) = default;
};

// A record that a change moved, from where to where.
struct RecordMove {
    RecordRef from;
    RecordRef to;
};

class DataFile {
public:
    // Checks the header and walks the block chain. Fails with Error(Format) naming the file when a
    // block lies outside the file, the chain loops, a block's record count is impossible, or the
    // records in the chain differ from the header's count.
    DataFile(std::filesystem::path path, std::string display_name, GrowingBytes bytes);

    const TableHeader& Header() const { return header_; }
    const std::string& DisplayName() const { return file_.DisplayName(); }
    const std::filesystem::path& Path() const { return file_.Path(); }
    std::uint32_t RecordCount() const { return header_.record_count; }

    // The chain: blocks in table order and the records in each.
    std::size_t ChainLength() const { return chain_.size(); }
    std::uint16_t ChainBlock(std::size_t position) const { return chain_[position]; }
    std::uint16_t RecordsIn(std::uint16_t block) const { return counts_[block]; }
    // A number that grows along the chain: compares the table order of two blocks.
    std::uint64_t OrderOf(std::uint16_t block) const { return order_[block]; }

    const unsigned char* Record(RecordRef at) const { return Bytes(at); }

    // The block behind `block` in the chain (0 after the last).
    std::uint16_t NextBlock(std::uint16_t block) const;

    // Puts `record` in front of the record at `at` (slot == RecordsIn(block) puts it behind the
    // block's last). Returns where it went; every record that moved is added to `moves`, in order.
    // Fails with Error(Refused) when the file has no block number left.
    RecordRef Insert(RecordRef at, const unsigned char* record, std::vector<RecordMove>& moves);
    // Puts `record` behind the table's last record.
    RecordRef Append(const unsigned char* record, std::vector<RecordMove>& moves);
    // Replaces the record at `at`.
    void Replace(RecordRef at, const unsigned char* record);
    // The next autoincrement value, counted in the header.
    std::uint32_t TakeAutoIncrement();
    // Writes every change since the last Commit. Fails with Error(Io); the caller then reloads.
    void Commit();
    // From now on changes stay in memory (Commit writes nothing) until SaveWhole; the file is being
    // built in memory, and takes its pages ahead as it grows.
    void HoldWrites() {
        held_ = true;
        bytes_.TakeAheadWhileGrowing();
    }
    // Writes the whole file as it is in memory: into a copy beside it, renamed over it. Fails with
    // Error(Io) naming the file. `turn` as for WriteNewFile.
    void SaveWhole(const std::function<void()>& turn = {});
    // SaveWhole in its two steps (NewFile). Nothing else may use the file between them.
    NewFile WriteWhole(const std::function<void()>& turn = {});
    void PutInPlace(NewFile& written);
    // Removes every record: the file is cut back to its header.
    void Clear();

    // The chain position of `block` (linear; for tests and tools).
    std::size_t PositionOf(std::uint16_t block) const;

private:
    std::size_t BlockOffset(std::uint16_t block) const { return header_.header_size + (block - 1u) * header_.block_size; }
    unsigned char* BlockBytes(std::uint16_t block);
    const unsigned char* Bytes(RecordRef at) const;
    void WalkChain();
    void SetBlockHeader(std::uint16_t block, std::uint16_t next, std::uint16_t previous);
    void SetCount(std::uint16_t block, std::uint16_t count);
    std::uint16_t NewBlockAfter(std::size_t chain_position);
    void Renumber();
    void MarkDirty(std::uint16_t block, std::size_t from, std::size_t to);
    void PutHeaderInBytes();

    TableFile file_;
    GrowingBytes bytes_;  // the whole file
    TableHeader header_;
    std::vector<std::uint16_t> chain_;
    std::vector<std::uint16_t> counts_;  // by block number
    std::vector<std::uint64_t> order_;   // by block number
    std::vector<std::uint16_t> free_;    // blocks of the file outside the chain
    struct Dirty {
        std::uint16_t block;
        std::size_t from, to;  // bytes of the block
    };
    std::vector<Dirty> dirty_;  // in the order they must be written
    bool header_dirty_ = false;
    bool header_in_bytes_ = true;  // the file's bytes begin with header_.raw as it is
    bool held_ = false;
};

}  // namespace p2q::px
