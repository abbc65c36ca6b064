/*
 * Edits a table's whole .DB image in memory. The constructor walks the linked blocks once and
 * builds the chain in table order, with record counts and order numbers indexed by block number;
 * inserts then change the image and these vectors together. Changed byte ranges collect in dirty_,
 * and Commit writes them, then the header. While writes are held Commit just drops the ranges,
 * because SaveWhole puts out the full image. Block numbers start at 1, and 0 means no block.
 */
#include "platform/paradox/px_data_file.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/paradox/px_format.h"
#include "platform/paradox/px_messages.h"
#include "platform/text/codepage.h"

namespace p2q::px {
namespace {

// Neighbouring blocks start 2^32 apart, so 32 blocks can go in at the same spot, each halving the
// gap, before a renumbering is due. Even 65535 blocks stay below 2^48.
constexpr std::uint64_t kOrderGap = std::uint64_t{1} << 32;

}  // namespace

// Members are initialised in the order the class declares them, so bytes_ must stay ahead of
// header_, whose ParseHeader call reads it.
DataFile::DataFile(std::filesystem::path path, std::string display_name, GrowingBytes bytes)
    : file_(std::move(path), display_name), bytes_(std::move(bytes)), header_(ParseHeader(bytes_, display_name)) {
    WalkChain();
}

// Grows the image when the block lies past its end. That can move the buffer, so pointers taken
// earlier must not be used afterwards.
unsigned char* DataFile::BlockBytes(std::uint16_t block) {
    const std::size_t end = BlockOffset(block) + header_.block_size;
    if (bytes_.size() < end) bytes_.resize(end);
    return reinterpret_cast<unsigned char*>(bytes_.data()) + BlockOffset(block);
}

const unsigned char* DataFile::Bytes(RecordRef at) const {
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + BlockOffset(at.block) + kBlockHeaderSize +
           static_cast<std::size_t>(at.slot) * header_.record_size;
}

void DataFile::WalkChain() {
    const std::string& file = file_.DisplayName();
    const std::size_t blocks = header_.file_blocks;
    // One entry more than there are blocks, so that a block number indexes directly. NewBlockAfter
    // relies on this when it extends both vectors by one for a new number.
    counts_.assign(blocks + 1, 0);
    order_.assign(blocks + 1, 0);
    std::vector<bool> seen(blocks + 1, false);
    std::uint64_t total = 0;
    for (std::uint16_t block = header_.first_block; block != 0;) {
        if (block > blocks) {
            FailDamaged(file, "the block chain leads to block " + std::to_string(block) + ", beyond the " +
                                  std::to_string(blocks) + " blocks the header counts");
        }
        if (BlockOffset(block) + header_.block_size > bytes_.size()) {
            FailDamaged(file, "truncated: block " + std::to_string(block) + " lies beyond the end of the file");
        }
        if (seen[block]) FailDamaged(file, "the block chain loops back to block " + std::to_string(block));
        seen[block] = true;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + BlockOffset(block);
        // This is the offset of the last record from the first, not a count. With records of 100
        // bytes, 0 means one record, 200 means three, and -100, the one negative value accepted,
        // an empty block.
        const auto added = static_cast<std::int16_t>(Get16(p + 4));
        std::size_t count = 0;
        if (added != -static_cast<int>(header_.record_size)) {
            if (added < 0 || added % header_.record_size != 0 ||
                static_cast<std::size_t>(added / header_.record_size) + 1 > header_.RecordsPerBlock()) {
                FailDamaged(file, "block " + std::to_string(block) + " claims an impossible record count (" +
                                      std::to_string(added) + ")");
            }
            count = static_cast<std::size_t>(added / header_.record_size) + 1;
        }
        counts_[block] = static_cast<std::uint16_t>(count);
        chain_.push_back(block);
        total += count;
        block = Get16(p);
    }
    if (total != header_.record_count) {
        FailDamaged(file, "the header counts " + std::to_string(header_.record_count) + " records, the blocks hold " +
                              std::to_string(total));
    }
    // Collected from the highest number down because NewBlockAfter takes from the back: of free
    // blocks 3, 5 and 8 it uses 3 first.
    for (std::size_t block = blocks; block >= 1; --block) {
        if (!seen[block]) free_.push_back(static_cast<std::uint16_t>(block));
    }
    Renumber();
}

void DataFile::Renumber() {
    for (std::size_t i = 0; i < chain_.size(); ++i) order_[chain_[i]] = (i + 1) * kOrderGap;
}

// Ranges of one block that overlap or touch become one; others stay apart, so that a record
// appended behind many others writes its bytes and the block's count, not the records between.
void DataFile::MarkDirty(std::uint16_t block, std::size_t from, std::size_t to) {
    for (Dirty& d : dirty_) {
        // `to` is exclusive, so 0 to 4 and 4 to 6 touch and merge. The grown range keeps its place
        // in the writing order and is not compared with later entries; an overlap merely writes
        // the same bytes twice.
        if (d.block == block && from <= d.to && d.from <= to) {
            d.from = std::min(d.from, from);
            d.to = std::max(d.to, to);
            return;
        }
    }
    dirty_.push_back({block, from, to});
}

void DataFile::SetBlockHeader(std::uint16_t block, std::uint16_t next, std::uint16_t previous) {
    unsigned char* p = BlockBytes(block);
    Put16(p, next);
    Put16(p + 2, previous);
    MarkDirty(block, 0, 4);
}

void DataFile::SetCount(std::uint16_t block, std::uint16_t count) {
    counts_[block] = count;
    const int added = (static_cast<int>(count) - 1) * header_.record_size;
    Put16(BlockBytes(block) + 4, static_cast<std::uint16_t>(static_cast<std::int16_t>(added)));
    MarkDirty(block, 4, kBlockHeaderSize);  // the records that changed are marked where they change
}

// A new, empty block linked into the chain behind `chain_position` (in front of everything when
// the chain is empty).
std::uint16_t DataFile::NewBlockAfter(std::size_t chain_position) {
    const std::size_t held = bytes_.size();
    std::uint16_t block = 0;
    if (!free_.empty()) {
        block = free_.back();
        free_.pop_back();
    } else {
        if (header_.file_blocks == 0xFFFF) {
            throw MakeError(ErrorKind::Refused, file_.DisplayName(), "表已满，不能再增加记录"_cp, "65535 blocks in use");
        }
        block = ++header_.file_blocks;
        counts_.push_back(0);
        order_.push_back(0);
    }
    const bool empty = chain_.empty();
    const std::uint16_t previous = empty ? 0 : chain_[chain_position];
    const std::uint16_t next = empty || chain_position + 1 >= chain_.size() ? 0 : chain_[chain_position + 1];
    // Bytes the file grows by are zero already; a freed block, or bytes past the last block that
    // the file held, may hold anything.
    unsigned char* bytes = BlockBytes(block);
    if (BlockOffset(block) < held) std::memset(bytes, 0, header_.block_size);
    MarkDirty(block, 0, header_.block_size);  // the new block goes out first, whole
    SetBlockHeader(block, next, previous);
    SetCount(block, 0);
    if (previous) SetBlockHeader(previous, block, Get16(BlockBytes(previous) + 2));
    if (next) SetBlockHeader(next, Get16(BlockBytes(next)), block);
    chain_.insert(empty ? chain_.end() : chain_.begin() + static_cast<std::ptrdiff_t>(chain_position) + 1, block);

    // The new number is the middle between the neighbours. Behind the last block the upper bound
    // is two gaps away, so the number lands one gap on; when no whole number is left in between,
    // the chain is renumbered.
    const std::uint64_t low = previous ? order_[previous] : 0;
    const std::uint64_t high = next ? order_[next] : low + 2 * kOrderGap;
    if (high - low < 2) {
        Renumber();
    } else {
        order_[block] = low + (high - low) / 2;
    }
    header_.first_block = chain_.front();
    header_.last_block = chain_.back();
    header_dirty_ = true;
    return block;
}

std::uint16_t DataFile::NextBlock(std::uint16_t block) const {
    return Get16(reinterpret_cast<const unsigned char*>(bytes_.data()) + BlockOffset(block));
}

// `record` must not point into this table's own bytes, since a split may reallocate them and the
// shift moves them. `at.slot` may be at most the block's record count.
RecordRef DataFile::Insert(RecordRef at, const unsigned char* record, std::vector<RecordMove>& moves) {
    std::uint16_t block = at.block;
    std::uint16_t slot = at.slot;
    std::uint16_t count = counts_[block];
    const std::size_t first_move = moves.size();
    if (count >= header_.RecordsPerBlock()) {
        // Split: the block's second half moves into a new block behind it, or the new record starts
        // that block alone when it goes behind the block's last record.
        const std::uint16_t added = NewBlockAfter(PositionOf(block));
        if (slot >= count) {
            block = added;
            slot = 0;
        } else {
            const auto half = static_cast<std::uint16_t>(count / 2);
            const auto moved = static_cast<std::uint16_t>(count - half);
            // NewBlockAfter has already enlarged the image, so BlockBytes does not move it here
            // while Bytes points into it. The old copies stay in the first block, beyond its new
            // count.
            std::memcpy(BlockBytes(added) + kBlockHeaderSize, Bytes({block, half}),
                        static_cast<std::size_t>(moved) * header_.record_size);
            for (std::uint16_t i = 0; i < moved; ++i) moves.push_back({{block, static_cast<std::uint16_t>(half + i)}, {added, i}});
            SetCount(added, moved);
            SetCount(block, half);
            // Of ten records, 5 to 9 have moved: slot 7 becomes slot 2 of the new block, while
            // slot 5 goes behind the old block's last record and shifts nothing.
            if (slot > half) {
                block = added;
                slot = static_cast<std::uint16_t>(slot - half);
            }
        }
        count = counts_[block];
    }
    unsigned char* place = const_cast<unsigned char*>(Bytes({block, slot}));
    std::memmove(place + header_.record_size, place, static_cast<std::size_t>(count - slot) * header_.record_size);
    // Runs from the last record down, so that an entry just raised to slot i + 1 is not matched
    // again. In the split of ten, the record from slot 7 went to slot 2 and its entry now ends at
    // slot 3.
    for (std::uint16_t i = count; i-- > slot;) {
        // A record that the split has just moved is reported once, where it ends up.
        const RecordRef from{block, i};
        const RecordRef to{block, static_cast<std::uint16_t>(i + 1)};
        const auto split = std::find_if(moves.begin() + static_cast<std::ptrdiff_t>(first_move), moves.end(),
                                        [&](const RecordMove& m) { return m.to == from; });
        if (split != moves.end()) {
            split->to = to;
        } else {
            moves.push_back({from, to});
        }
    }
    std::memcpy(place, record, header_.record_size);
    MarkDirty(block, kBlockHeaderSize + static_cast<std::size_t>(slot) * header_.record_size,
              kBlockHeaderSize + static_cast<std::size_t>(count + 1) * header_.record_size);
    SetCount(block, static_cast<std::uint16_t>(count + 1));
    ++header_.record_count;
    header_dirty_ = true;
    return {block, slot};
}

RecordRef DataFile::Append(const unsigned char* record, std::vector<RecordMove>& moves) {
    // Insert needs an existing block. The slot passed below equals the record count, so a full
    // last block is not split and a table filled in order gets full blocks.
    if (chain_.empty()) NewBlockAfter(0);
    const std::uint16_t last = chain_.back();
    return Insert({last, counts_[last]}, record, moves);
}

void DataFile::Replace(RecordRef at, const unsigned char* record) {
    std::memcpy(const_cast<unsigned char*>(Bytes(at)), record, header_.record_size);
    const std::size_t from = kBlockHeaderSize + static_cast<std::size_t>(at.slot) * header_.record_size;
    MarkDirty(at.block, from, from + header_.record_size);
}

// The header field holds the last value handed out: from 5 this stores and returns 6. Clear leaves
// it alone, so numbering continues in an emptied table.
std::uint32_t DataFile::TakeAutoIncrement() {
    header_dirty_ = true;
    return ++header_.next_autoinc;
}

void DataFile::Commit() {
    if (!held_) {
        for (const Dirty& d : dirty_) {
            file_.WriteAt(BlockOffset(d.block) + d.from,
                          std::string_view(bytes_).substr(BlockOffset(d.block) + d.from, d.to - d.from));
        }
    }
    dirty_.clear();
    if (header_dirty_) {
        header_.blocks_in_use = header_.file_blocks;
        StoreCounts(header_);
        header_dirty_ = false;
        // While writes are held the header goes into the file's bytes once, when they are written
        // whole: a table built record by record commits tens of thousands of times.
        header_in_bytes_ = false;
        if (!held_) PutHeaderInBytes();
        // the counts live here
        if (!held_) file_.WriteAt(0, std::string_view(header_.raw).substr(0, kFieldInfoOffsetLevel3));
    }
    if (!held_) file_.Flush();
}

void DataFile::PutHeaderInBytes() {
    if (header_in_bytes_) return;
    std::memcpy(bytes_.data(), header_.raw.data(), header_.raw.size());
    header_in_bytes_ = true;
}

void DataFile::SaveWhole(const std::function<void()>& turn) {
    NewFile written = WriteWhole(turn);
    PutInPlace(written);
}

NewFile DataFile::WriteWhole(const std::function<void()>& turn) {
    // Commit brings header_.raw up to date. While writes are held it leaves the header in the
    // image stale, so PutHeaderInBytes must follow before the image is written.
    Commit();
    PutHeaderInBytes();
    return NewFile::Write(file_.Path(), bytes_, file_.DisplayName(), turn);
}

void DataFile::PutInPlace(NewFile& written) {
    written.PutInPlace();
    file_ = TableFile(file_.Path(), file_.DisplayName());  // the file written is another one now
}

void DataFile::Clear() {
    chain_.clear();
    free_.clear();
    // These ranges can lie beyond the shortened image, where substr in Commit would throw.
    dirty_.clear();
    counts_.assign(1, 0);
    order_.assign(1, 0);
    header_.record_count = 0;
    header_.file_blocks = 0;
    header_.first_block = 0;
    header_.last_block = 0;
    header_dirty_ = true;
    bytes_.resize(header_.header_size);
    // The header with zero counts is written before the file is cut, so a stop in between leaves
    // an empty table with unused bytes behind it, not counts for blocks that are gone.
    Commit();
    if (!held_) file_.Resize(header_.header_size);
}

// Returns ChainLength() for a block outside the chain.
std::size_t DataFile::PositionOf(std::uint16_t block) const {
    return static_cast<std::size_t>(std::find(chain_.begin(), chain_.end(), block) - chain_.begin());
}

}  // namespace p2q::px
