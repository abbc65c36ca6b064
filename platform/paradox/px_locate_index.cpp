#include "platform/paradox/px_locate_index.h"

#include <algorithm>
#include <cstring>

namespace p2q::px {

LocateIndex::LocateIndex(const DataFile& data, std::size_t field)
    : offset_(data.Header().offsets[field]),
      size_(data.Header().fields[field].size),
      alpha_(data.Header().fields[field].type == ParadoxType::Alpha) {
    buckets_.reserve(data.RecordCount());
    for (std::size_t position = 0; position < data.ChainLength(); ++position) {
        const std::uint16_t block = data.ChainBlock(position);
        for (std::uint16_t slot = 0; slot < data.RecordsIn(block); ++slot) {
            const RecordRef at{block, slot};
            Add(KeyOf(data.Record(at)), at);
        }
    }
}

std::string_view LocateIndex::KeyOf(const unsigned char* record) const {
    const char* bytes = reinterpret_cast<const char*>(record) + offset_;
    if (!alpha_) return std::string_view(bytes, size_);
    const void* nul = std::memchr(bytes, 0, size_);
    return std::string_view(bytes, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size_);
}

std::optional<RecordRef> LocateIndex::First(std::string_view key, const DataFile& data) const {
    const auto found = buckets_.find(key);
    if (found == buckets_.end()) return std::nullopt;
    RecordRef best = found->second.one;
    const auto before = [&](RecordRef a, RecordRef b) {
        const std::uint64_t oa = data.OrderOf(a.block), ob = data.OrderOf(b.block);
        return oa != ob ? oa < ob : a.slot < b.slot;
    };
    for (const RecordRef& at : found->second.more) {
        if (before(at, best)) best = at;
    }
    return best;
}

void LocateIndex::Add(std::string_view key, RecordRef at) {
    const auto [it, inserted] = buckets_.try_emplace(std::string(key), Bucket{at, {}});
    if (!inserted) it->second.more.push_back(at);
}

void LocateIndex::Remove(std::string_view key, RecordRef at) {
    const auto it = buckets_.find(key);
    if (it == buckets_.end()) return;
    Bucket& bucket = it->second;
    if (bucket.one == at) {
        if (bucket.more.empty()) {
            buckets_.erase(it);
            return;
        }
        bucket.one = bucket.more.back();
        bucket.more.pop_back();
        return;
    }
    const auto found = std::find(bucket.more.begin(), bucket.more.end(), at);
    if (found != bucket.more.end()) bucket.more.erase(found);
}

void LocateIndex::Move(const RecordMove& move, const DataFile& data) {
    const auto it = buckets_.find(KeyOf(data.Record(move.to)));
    if (it == buckets_.end()) return;
    Bucket& bucket = it->second;
    if (bucket.one == move.from) {
        bucket.one = move.to;
        return;
    }
    const auto found = std::find(bucket.more.begin(), bucket.more.end(), move.from);
    if (found != bucket.more.end()) *found = move.to;
}

}  // namespace p2q::px
