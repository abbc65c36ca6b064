/*
 * Keeps a whole memo file in memory and finds, places and frees the values in its blocks. Store
 * scans the blocks once, then puts a small value into a shared block or a large one into a run of
 * blocks of its own, and returns the pointer that the record must keep for Read and Release.
 * Changes are made in bytes_ at once and noted; Commit writes the noted ranges with the bytes they
 * hold by then. Growing bytes_ can move it, so pointers from At and views from Read must not be
 * kept across a Store.
 */
#include "platform/paradox/px_memo_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/error.h"
#include "platform/paradox/px_format.h"
#include "platform/paradox/px_messages.h"
#include "platform/text/codepage.h"

namespace p2q::px {
namespace {

constexpr std::size_t kBlock = kMemoBlockSize;
constexpr std::size_t kParagraphsPerBlock = kBlock / kParagraph;
// Bytes of the header block after the modification count, as the database engine writes them.
constexpr unsigned char kHeaderTail[] = {0x82, 0x73, 0x02, 0x00, 0x29, 0x00, 0x00, 0x10, 0x00,
                                         0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08};

std::string HexPointer(std::uint32_t pointer) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(pointer >> shift) & 0xF];
    return text;
}

}  // namespace

MemoFile::MemoFile(std::filesystem::path path, std::string display_name, GrowingBytes bytes)
    : file_(std::move(path), display_name), bytes_(std::move(bytes)) {
    if (bytes_.size() < kBlock) {
        FailDamaged(display_name, "truncated: " + std::to_string(bytes_.size()) + " bytes, less than its header block");
    }
    if (bytes_[0] != static_cast<char>(kMemoHeaderBlock)) FailDamaged(display_name, "not a memo file (first byte is not 0)");
    bytes_.resize(BlockCount() * kBlock);  // a partial block at the end holds nothing
}

std::string MemoFile::NewFileBytes() {
    std::string bytes(kBlock, '\0');
    bytes[1] = 1;  // header block size in 4 KB blocks
    bytes[kMemoModCountOffset] = 1;
    std::memcpy(bytes.data() + 5, kHeaderTail, sizeof kHeaderTail);
    bytes[0x29] = static_cast<char>(0xA1);  // constant in the memo files the engine writes
    bytes[0x2A] = 0x02;
    bytes[0x38] = 0x02;
    bytes[0x39] = 0x10;
    return bytes;
}

std::string_view MemoFile::Read(std::uint32_t pointer, std::uint32_t length, const std::function<std::string()>& where) const {
    const std::string& file = file_.DisplayName();
    const std::size_t offset = pointer & 0xFFFFFF00u;
    const unsigned index = pointer & 0xFFu;
    // Pointer 0x00001005 splits into offset 0x1000 and index 5. Offset 0 is the header block,
    // which holds no value.
    if (offset == 0 || offset % kBlock != 0) FailDamaged(file, where() + ": memo pointer " + HexPointer(pointer) + " is not a block");
    if (offset + kBlock > bytes_.size()) {
        FailDamaged(file, where() + ": memo pointer " + HexPointer(pointer) + " lies beyond the end of the file");
    }
    const unsigned char* block = At(offset);
    if (block[0] == kMemoSingleBlock) {
        const std::size_t stored = Get32(block + 3);
        if (index != kSingleIndex || stored != length || kSingleHeaderSize + stored > bytes_.size() - offset) {
            FailDamaged(file, where() + ": the value at " + HexPointer(pointer) + " does not match the record (" +
                                  std::to_string(stored) + " bytes stored, " + std::to_string(length) + " expected)");
        }
        return std::string_view(bytes_).substr(offset + kSingleHeaderSize, stored);
    }
    if (block[0] == kMemoSubBlock && index < kSubEntryCount) {
        const unsigned char* entry = block + kSubEntriesOffset + kSubEntrySize * index;
        const std::size_t start = entry[0] * kParagraph;
        // All paragraphs but the last are full: 3 paragraphs with 4 bytes in the last give 2 * 16
        // + 4 = 36.
        const std::size_t stored = entry[1] ? (entry[1] - 1u) * kParagraph + entry[4] : 0;
        if (entry[0] < kSubFirstDataParagraph || stored != length || start + stored > kBlock) {
            FailDamaged(file, where() + ": the value at " + HexPointer(pointer) + " does not match the record (" +
                                  std::to_string(stored) + " bytes stored, " + std::to_string(length) + " expected)");
        }
        return std::string_view(bytes_).substr(offset + start, stored);
    }
    FailDamaged(file, where() + ": memo pointer " + HexPointer(pointer) + " leads to a block of type " +
                          std::to_string(block[0]));
}

void MemoFile::ScanBlocks() {
    if (scanned_) return;
    scanned_ = true;
    for (std::size_t block = 1; block < BlockCount();) {
        const unsigned char* p = At(block * kBlock);
        // Steps over all blocks of a large value, since those after its first begin with data that
        // could pass for a block type. A count of 0 still moves on by one, or the loop would not
        // end.
        if (p[0] == kMemoSingleBlock) {
            block += std::max<std::size_t>(Get16(p + 1), 1);
            continue;
        }
        if (p[0] == kMemoSubBlock) small_blocks_.push_back(block);
        if (p[0] == kMemoFreeBlock) free_blocks_.insert(block);
        ++block;
    }
}

std::uint16_t MemoFile::NextModification() {
    // Hands out the current number and stores the next: after 0xFFFF comes 1, and 0 is never
    // handed out.
    std::uint16_t current = Get16(At(kMemoModCountOffset));
    if (current == 0) current = 1;
    Put16(At(kMemoModCountOffset), static_cast<std::uint16_t>(current == 0xFFFF ? 1 : current + 1));
    header_dirty_ = true;
    return current;
}

std::size_t MemoFile::NewBlocks(std::size_t count) {
    const std::size_t first = BlockCount();
    // A record's pointer has 32 bits and gives the low byte to the index, which bounds the offsets
    // a block can have.
    if ((first + count) * kBlock > 0xFFFFFF00u) {
        throw MakeError(ErrorKind::Refused, file_.DisplayName(), "备注文件已满"_cp, "the memo file would exceed 4 GB");
    }
    // The new blocks are written whole before anything points at them, which grows the file.
    bytes_.resize((first + count) * kBlock);
    return first;
}

// Places the value in the first gap wide enough, or directly at the end when filling_ knows the
// block. Returns false with the block's bytes untouched when no entry or no room is left.
bool MemoFile::TryStoreIn(std::size_t block, std::string_view value, Stored& stored) {
    unsigned char* base = At(block * kBlock);
    const std::size_t paragraphs = (value.size() + kParagraph - 1) / kParagraph;
    int entry = -1;
    std::size_t start = kSubFirstDataParagraph;
    if (filling_.block == block) {
        entry = filling_.entry;
        start = filling_.end;
        if (entry < 0) return false;
    } else {
        // The paragraphs the block's values take, by where they begin: collected from the last
        // entry to the first, the order in which a block is filled, and sorted by insertion (in
        // order already, mostly).
        std::array<std::pair<std::size_t, std::size_t>, kSubEntryCount> used;
        std::size_t count = 0;
        for (int i = static_cast<int>(kSubEntryCount) - 1; i >= 0; --i) {
            const unsigned char* e = base + kSubEntriesOffset + kSubEntrySize * static_cast<std::size_t>(i);
            if (e[0] == 0) {
                if (entry < 0) entry = i;
                continue;
            }
            const std::pair<std::size_t, std::size_t> range(e[0], e[0] + static_cast<std::size_t>(e[1]));
            std::size_t at = count++;
            for (; at > 0 && range < used[at - 1]; --at) used[at] = used[at - 1];
            used[at] = range;
        }
        if (entry < 0) return false;
        // True when exactly the entries above the free one are taken: with 63 and 62 in use, entry
        // is 61 and count 2 = 64 - 1 - 61. A value under a lower entry would make count larger.
        bool gapless = count == kSubEntryCount - 1 - static_cast<std::size_t>(entry);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& [from, to] = used[i];
            // The ranges exclude their end. With start 30, 3 paragraphs to place and ranges 30 to
            // 32 and 36 to 40, start moves to 32 and the loop stops at 36, since 32 + 3 fits
            // before it.
            if (from >= start + paragraphs) break;
            gapless = gapless && from == start && to > from;
            start = std::max(start, to);
        }
        // A block filled without gaps so far: the next value goes behind this one.
        filling_ = gapless && start == (count ? used[count - 1].second : kSubFirstDataParagraph)
                       ? Filling{block, entry, start}
                       : Filling{};
    }
    if (start + paragraphs > kParagraphsPerBlock) return false;
    if (filling_.block == block) filling_ = Filling{block, entry - 1, start + paragraphs};
    const std::size_t data = block * kBlock + start * kParagraph;
    std::memset(At(data), 0, paragraphs * kParagraph);
    std::memcpy(At(data), value.data(), value.size());
    Dirty(data_writes_, data, paragraphs * kParagraph);
    const std::uint16_t modification = NextModification();
    unsigned char* e = base + kSubEntriesOffset + kSubEntrySize * static_cast<std::size_t>(entry);
    e[0] = static_cast<unsigned char>(start);
    e[1] = static_cast<unsigned char>(paragraphs);
    Put16(e + 2, modification);
    // A full last paragraph is noted as 16, not 0: 32 bytes give 2 paragraphs and 16, 33 bytes
    // give 3 and 1. The sum in Read relies on this.
    e[4] = static_cast<unsigned char>(value.size() % kParagraph == 0 ? kParagraph : value.size() % kParagraph);
    Dirty(entry_writes_, block * kBlock + kSubEntriesOffset + kSubEntrySize * static_cast<std::size_t>(entry), kSubEntrySize);
    stored.pointer = static_cast<std::uint32_t>(block * kBlock) | static_cast<std::uint32_t>(entry);
    stored.modification = modification;
    return true;
}

MemoFile::Stored MemoFile::StoreSmall(std::string_view value) {
    Stored stored;
    // A block that cannot take this value is dropped for later ones too, even smaller ones, until
    // Release lists it again; this keeps full blocks from being searched at each store.
    while (!small_blocks_.empty()) {
        if (TryStoreIn(small_blocks_.back(), value, stored)) return stored;
        small_blocks_.pop_back();
    }
    const std::size_t block = NewBlocks(1);
    unsigned char* p = At(block * kBlock);
    p[0] = kMemoSubBlock;
    Put16(p + 1, 1);
    Dirty(data_writes_, block * kBlock, kBlock);  // the whole new block goes out before anything points at it
    small_blocks_.push_back(block);
    TryStoreIn(block, value, stored);
    return stored;
}

MemoFile::Stored MemoFile::StoreLarge(std::string_view value) {
    const std::size_t count = (kSingleHeaderSize + value.size() + kBlock - 1) / kBlock;
    if (count > 0xFFFF) throw MakeError(ErrorKind::Refused, file_.DisplayName(), "备注太长"_cp, std::to_string(value.size()) + " bytes");
    std::size_t first = 0;
    // Looks for the first run of consecutive free blocks that is long enough: for count 3 and free
    // blocks 5, 6, 8, 9, 10 the runs from 5 and 6 break off, and the one from 8 is taken.
    for (auto it = free_blocks_.begin(); it != free_blocks_.end() && first == 0; ++it) {
        std::size_t run = 1;
        auto next = std::next(it);
        while (run < count && next != free_blocks_.end() && *next == *it + run) ++run, ++next;
        if (run == count) first = *it;
    }
    // Block 0 is the header and never free, so 0 can mean that no run was found.
    if (first) {
        for (std::size_t i = 0; i < count; ++i) free_blocks_.erase(first + i);
    } else {
        first = NewBlocks(count);
    }
    unsigned char* p = At(first * kBlock);
    std::memset(p, 0, count * kBlock);
    p[0] = kMemoSingleBlock;
    Put16(p + 1, static_cast<std::uint16_t>(count));
    Put32(p + 3, static_cast<std::uint32_t>(value.size()));
    const std::uint16_t modification = NextModification();
    Put16(p + 7, modification);
    std::memcpy(p + kSingleHeaderSize, value.data(), value.size());
    Dirty(data_writes_, first * kBlock, count * kBlock);
    return Stored{static_cast<std::uint32_t>(first * kBlock) | kSingleIndex, modification};
}

MemoFile::Stored MemoFile::Store(std::string_view value) {
    // Must come before the lists of small and free blocks are used; a later scan would list a
    // block added by StoreSmall a second time.
    ScanBlocks();
    return value.size() <= kSubMaxValue ? StoreSmall(value) : StoreLarge(value);
}

// Turns one block into a free block of length 1, so that ScanBlocks finds each block of a former
// run by itself after a reload. Only the first 3 bytes change.
void MemoFile::MarkFree(std::size_t block) {
    unsigned char* p = At(block * kBlock);
    p[0] = kMemoFreeBlock;
    Put16(p + 1, 1);
    Dirty(entry_writes_, block * kBlock, 3);
    free_blocks_.insert(block);
}

void MemoFile::Release(std::uint32_t pointer, std::uint32_t length, const std::function<std::string()>& where) {
    // Read is called for its checks alone, before anything is changed.
    Read(pointer, length, where);
    ScanBlocks();
    const std::size_t block = (pointer & 0xFFFFFF00u) / kBlock;
    unsigned char* p = At(block * kBlock);
    if (p[0] == kMemoSingleBlock) {
        const std::size_t count = std::max<std::size_t>(Get16(p + 1), 1);
        for (std::size_t i = 0; i < count && block + i < BlockCount(); ++i) MarkFree(block + i);
        return;
    }
    const std::size_t entry = block * kBlock + kSubEntriesOffset + kSubEntrySize * (pointer & 0xFFu);
    // A zero first byte marks the entry free, and its paragraphs with it, since TryStoreIn sees a
    // block's used room only through the entries.
    std::memset(At(entry), 0, kSubEntrySize);
    if (filling_.block == block) filling_ = Filling{};  // a gap now
    Dirty(entry_writes_, entry, kSubEntrySize);
    // Puts the block where StoreSmall looks first. It may be listed twice, which costs no more
    // than one further try.
    if (small_blocks_.empty() || small_blocks_.back() != block) small_blocks_.push_back(block);
}

// With writes held, the lists are dropped unwritten, as WriteWhole takes everything from bytes_. A
// block freed and reused since the last commit can stand in both lists, and both writes then carry
// its final bytes.
void MemoFile::Commit() {
    if (!held_) {
        for (const auto* list : {&data_writes_, &entry_writes_}) {
            for (const Write& w : *list) file_.WriteAt(w.offset, std::string_view(bytes_).substr(w.offset, w.size));
        }
        if (header_dirty_) file_.WriteAt(0, std::string_view(bytes_).substr(0, 8));
        if (size_changed_) file_.Resize(bytes_.size());
        file_.Flush();
    }
    data_writes_.clear();
    entry_writes_.clear();
    header_dirty_ = false;
    size_changed_ = false;
}

NewFile MemoFile::WriteWhole(const std::function<void()>& turn) {
    Commit();
    return NewFile::Write(file_.Path(), bytes_, file_.DisplayName(), turn);
}

void MemoFile::PutInPlace(NewFile& written) {
    written.PutInPlace();
    file_ = TableFile(file_.Path(), file_.DisplayName());  // the file written is another one now
}

// Drops the noted writes because their ranges lie beyond the new end. The header keeps its
// modification count, and size_changed_ has Commit cut the file. scanned_ can stay as it is, as
// the emptied lists match a file without value blocks.
void MemoFile::Clear() {
    bytes_.resize(kBlock);
    small_blocks_.clear();
    filling_ = Filling{};
    free_blocks_.clear();
    data_writes_.clear();
    entry_writes_.clear();
    header_dirty_ = true;
    size_changed_ = true;
    Commit();
}

}  // namespace p2q::px
