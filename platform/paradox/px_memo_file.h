#pragma once
// The .MB file in memory: memo and blob values that do not fit their record's leader. Small
// values (up to 2 KB) share type-3 blocks, 16-byte paragraphs each, up to 64 to a block; larger
// ones get type-2 blocks of their own. Space freed by a changed or removed value is reused.
// Changes are written by Commit: new data first, then the entries that point at it, the header
// block last; the file stays a whole number of 4 KB blocks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paradox/px_file.h"

namespace p2q::px {

class MemoFile {
public:
    // Checks the header block. Fails with Error(Format) naming the file when it is not a memo file.
    MemoFile(std::filesystem::path path, std::string display_name, GrowingBytes bytes);

    // The bytes of a new memo file: its header block alone.
    static std::string NewFileBytes();

    // The stored bytes of the value that a record points at (`pointer`: block offset | index byte),
    // `length` bytes as the record says. Fails with Error(Format) naming the file and `where` when
    // the pointer leads outside the file, to a block of the wrong kind, or to a value of another length.
    // `where` is asked for only then: forming it may cost more than the read.
    std::string_view Read(std::uint32_t pointer, std::uint32_t length, const std::function<std::string()>& where) const;

    struct Stored {
        std::uint32_t pointer = 0;
        std::uint16_t modification = 0;
    };
    // Stores a value of more bytes than a leader holds; returns what the record keeps.
    Stored Store(std::string_view value);
    // Frees the space of a value that no record points at any more. Fails like Read.
    void Release(std::uint32_t pointer, std::uint32_t length, const std::function<std::string()>& where);

    void Commit();
    // Leaves the header block alone.
    void Clear();
    // From now on changes stay in memory (Commit writes nothing) until the whole file is written
    // (WriteWhole, PutInPlace); the file is being built in memory, and takes its pages ahead as it
    // grows.
    void HoldWrites() {
        held_ = true;
        bytes_.TakeAheadWhileGrowing();
    }
    // Writes the whole file as it is in memory into a copy beside it (NewFile), which PutInPlace
    // renames over it; nothing else may use the file between the two. Fail with Error(Io) naming
    // the file. `turn` as for WriteNewFile.
    NewFile WriteWhole(const std::function<void()>& turn = {});
    void PutInPlace(NewFile& written);
    const std::string& DisplayName() const { return file_.DisplayName(); }

private:
    struct Write {
        std::size_t offset;
        std::size_t size;
    };
    unsigned char* At(std::size_t offset) { return reinterpret_cast<unsigned char*>(bytes_.data()) + offset; }
    const unsigned char* At(std::size_t offset) const { return reinterpret_cast<const unsigned char*>(bytes_.data()) + offset; }
    std::size_t BlockCount() const { return bytes_.size() / 4096; }
    void ScanBlocks();
    std::uint16_t NextModification();
    Stored StoreSmall(std::string_view value);
    Stored StoreLarge(std::string_view value);
    bool TryStoreIn(std::size_t block, std::string_view value, Stored& stored);
    std::size_t NewBlocks(std::size_t count);
    void MarkFree(std::size_t block);
    void Dirty(std::vector<Write>& list, std::size_t offset, std::size_t size) { list.push_back({offset, size}); }

    TableFile file_;
    GrowingBytes bytes_;
    bool scanned_ = false;
    std::vector<std::size_t> small_blocks_;  // type-3 blocks that may have room, the likeliest last
    // The small block last stored in, while it is filled from its start without gaps (its values'
    // paragraphs one after the other, its entries taken from the last down): where the next value
    // goes and under which entry (-1: none left), as a look at the whole block would find it.
    struct Filling {
        std::size_t block = 0;  // 0: none
        int entry = -1;
        std::size_t end = 0;
    };
    Filling filling_;
    std::set<std::size_t> free_blocks_;
    std::vector<Write> data_writes_;
    std::vector<Write> entry_writes_;
    bool header_dirty_ = false;
    bool size_changed_ = false;
    bool held_ = false;
};

}  // namespace p2q::px
