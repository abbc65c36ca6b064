/*
 * Finds the first record that holds a given value in one field, through an open-addressed hash
 * table with linear probing over the field's stored bytes. A distinct key takes one entry, with
 * its bytes appended to `keys_`; one record sits in the entry and further ones in a list in
 * `more_`. The constructor fills the table from the data file, and later changes must be passed on
 * through Add, Remove and Move for lookups to stay right.
 */
#include "platform/paradox/px_locate_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace p2q::px {

LocateIndex::LocateIndex(const DataFile& data, std::size_t field)
    : offset_(data.Header().offsets[field]),
      size_(data.Header().fields[field].size),
      alpha_(data.Header().fields[field].type == ParadoxType::Alpha) {
    // The size stays a power of two, so a mask can replace the modulo, and at least twice the
    // number of records: 100 records give 256 slots.
    std::size_t room = 16;
    while (room < 2 * data.RecordCount()) room *= 2;
    entries_.resize(room);
    keys_.reserve(data.RecordCount() * size_);
    for (std::size_t position = 0; position < data.ChainLength(); ++position) {
        const std::uint16_t block = data.ChainBlock(position);
        for (std::uint16_t slot = 0; slot < data.RecordsIn(block); ++slot) {
            const RecordRef at{block, slot};
            Add(KeyOf(data.Record(at)), at);
        }
    }
}

// Text ends at its first NUL, so `Bob` in a 10-byte Alpha field has a 3-byte key; other types keep
// their full stored width. The view points into the record.
std::string_view LocateIndex::KeyOf(const unsigned char* record) const {
    const char* bytes = reinterpret_cast<const char*>(record) + offset_;
    if (!alpha_) return std::string_view(bytes, size_);
    const void* nul = std::memchr(bytes, 0, size_);
    return std::string_view(bytes, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size_);
}

// Gives the key's slot, or the empty one where it would be added. The probe ends because Add keeps
// at least half the slots empty.
std::size_t LocateIndex::Slot(std::string_view key, std::uint64_t hash) const {
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Entry& entry = entries_[at];
        if (entry.size == kEmpty || (entry.hash == hash && KeyAt(entry) == key)) return at;
    }
}

std::optional<RecordRef> LocateIndex::First(std::string_view key, const DataFile& data) const {
    const Entry& entry = entries_[Slot(key, std::hash<std::string_view>()(key))];
    if (entry.size == kEmpty) return std::nullopt;
    RecordRef best = entry.one;
    if (entry.more == kNone) return best;
    const auto before = [&](RecordRef a, RecordRef b) {
        const std::uint64_t oa = data.OrderOf(a.block), ob = data.OrderOf(b.block);
        return oa != ob ? oa < ob : a.slot < b.slot;
    };
    // `one` need not be the earliest, since Remove may refill it from the list's end, so the whole
    // list is compared.
    for (const RecordRef& at : more_[entry.more]) {
        if (before(at, best)) best = at;
    }
    return best;
}

void LocateIndex::Add(std::string_view key, RecordRef at) {
    // Growing comes before the reference into `entries_` is taken, as it replaces that vector's
    // storage. With 16 slots, the first Add after eight distinct keys triggers it: 2 * 9 > 16.
    if (2 * (count_ + 1) > entries_.size()) Grow();
    const std::uint64_t hash = std::hash<std::string_view>()(key);
    Entry& entry = entries_[Slot(key, hash)];
    if (entry.size != kEmpty) {
        if (entry.more == kNone) {
            if (freeMore_.empty()) {
                entry.more = static_cast<std::uint32_t>(more_.size());
                more_.emplace_back();
            } else {
                entry.more = freeMore_.back();
                freeMore_.pop_back();
            }
        }
        more_[entry.more].push_back(at);
        return;
    }
    entry.hash = hash;
    entry.key = static_cast<std::uint32_t>(keys_.size());
    entry.size = static_cast<std::uint16_t>(key.size());
    entry.one = at;
    keys_.append(key);
    ++count_;
}

void LocateIndex::Grow() {
    std::vector<Entry> old(entries_.size() * 2);
    old.swap(entries_);
    const std::size_t mask = entries_.size() - 1;
    for (const Entry& entry : old) {
        if (entry.size == kEmpty) continue;
        std::size_t at = entry.hash & mask;
        while (entries_[at].size != kEmpty) at = (at + 1) & mask;
        entries_[at] = entry;
    }
}

void LocateIndex::Erase(std::size_t at) {
    // Entries after it that probing would no longer reach move back into the gap.
    const std::size_t mask = entries_.size() - 1;
    // With homes 5, 5 and 7 in slots 5, 6 and 7, erasing slot 5 moves the second entry there and
    // leaves the third. An unfilled gap at 5 would make Slot stop before finding the second. The
    // erased key's bytes stay in `keys_`.
    std::size_t gap = at;
    for (std::size_t next = (gap + 1) & mask; entries_[next].size != kEmpty; next = (next + 1) & mask) {
        const std::size_t home = entries_[next].hash & mask;
        // Whether `home` lies cyclically in (gap, next]: then the entry stays where it is.
        const bool stays = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
        if (stays) continue;
        entries_[gap] = entries_[next];
        gap = next;
    }
    entries_[gap] = Entry();
    --count_;
}

void LocateIndex::Remove(std::string_view key, RecordRef at) {
    const std::size_t place = Slot(key, std::hash<std::string_view>()(key));
    Entry& entry = entries_[place];
    if (entry.size == kEmpty) return;
    std::vector<RecordRef>* more = entry.more == kNone ? nullptr : &more_[entry.more];
    if (entry.one == at) {
        if (!more || more->empty()) {
            // The empty list is handed back for reuse before Erase overwrites the entry that names
            // it.
            if (more) freeMore_.push_back(entry.more);
            Erase(place);
            return;
        }
        entry.one = more->back();
        more->pop_back();
        return;
    }
    if (!more) return;
    const auto found = std::find(more->begin(), more->end(), at);
    if (found != more->end()) more->erase(found);
}

void LocateIndex::Move(const RecordMove& move, const DataFile& data) {
    // The key is read at the new place, so the record must already be there with its field
    // unchanged.
    const std::string_view key = KeyOf(data.Record(move.to));
    Entry& entry = entries_[Slot(key, std::hash<std::string_view>()(key))];
    if (entry.size == kEmpty) return;
    if (entry.one == move.from) {
        entry.one = move.to;
        return;
    }
    if (entry.more == kNone) return;
    std::vector<RecordRef>& more = more_[entry.more];
    const auto found = std::find(more.begin(), more.end(), move.from);
    if (found != more.end()) *found = move.to;
}

}  // namespace p2q::px
