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
#include "platform/text/text_map.h"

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
    // Most keys belong to one record; the rest of an equal key's records follow in `more`.
    struct Bucket {
        RecordRef one;
        std::vector<RecordRef> more;
    };
    std::size_t offset_;
    std::size_t size_;
    bool alpha_;
    TextMap<Bucket> buckets_;
};

}  // namespace p2q::px
