#pragma once
// An index of one field's values, so that finding a record by value costs a hash lookup instead of
// a scan of the table. It is built on the first search of that field and kept current by the
// table's own inserts, edits and block splits. Keys are the field's stored bytes (an alpha value
// up to its first NUL), so that equal texts are equal keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paradox/px_data_file.h"

namespace p2q::px {

class LocateIndex {
public:
    // Indexes field `field` (its offset and size in a record) of every record of `data`.
    LocateIndex(const DataFile& data, std::size_t field);

    // The key of the record's value of this field.
    std::string_view KeyOf(const unsigned char* record) const;

    // The first record in table order whose key is `key`.
    std::optional<RecordRef> First(std::string_view key, const DataFile& data) const;

    void Add(std::string_view key, RecordRef at);
    void Remove(std::string_view key, RecordRef at);
    // A record that moved (its key read where it is now).
    void Move(const RecordMove& move, const DataFile& data);

private:
    // Open addressing with linear probing over the distinct keys, the keys kept in one text; at
    // most half of the entries are taken. Most keys belong to one record; the rest of an equal
    // key's records follow in a list of their own.
    struct Entry {
        std::uint64_t hash = 0;
        std::uint32_t key = 0;        // where the key begins in keys_
        std::uint32_t more = kNone;   // the key's other records: an index into more_
        std::uint16_t size = kEmpty;  // the key's length; kEmpty: a free entry
        RecordRef one;
    };
    static constexpr std::uint16_t kEmpty = 0xFFFF;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    std::string_view KeyAt(const Entry& entry) const { return std::string_view(keys_).substr(entry.key, entry.size); }
    // The place of the entry of `key`, or of the free entry where it would go.
    std::size_t Slot(std::string_view key, std::uint64_t hash) const;
    void Grow();
    void Erase(std::size_t at);

    std::size_t offset_;
    std::size_t size_;
    bool alpha_;
    std::vector<Entry> entries_;  // a power of two of them
    std::size_t count_ = 0;       // entries taken
    std::string keys_;
    std::vector<std::vector<RecordRef>> more_;
    std::vector<std::uint32_t> freeMore_;  // lists of more_ given back
};

}  // namespace p2q::px
