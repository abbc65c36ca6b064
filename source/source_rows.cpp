#include "source/source_rows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/error.h"

namespace p2q {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
// The texts a row is expected to hold, for the room kept ahead while loading.
constexpr std::size_t kTextBytesPerRow = 64;
// Comparisons between two calls of the pump during a long sort (about a millisecond's worth).
constexpr std::uint32_t kComparisonsPerPump = 1u << 15;
// Rows between two calls of the pump during a pass over every row (a few milliseconds' worth also
// where each row costs a hash lookup, as when a column's texts are numbered).
constexpr std::size_t kRowsPerPump = 1u << 13;

std::uint64_t TextPayload(std::uint32_t offset, std::uint32_t size) {
    return static_cast<std::uint64_t>(offset) | (static_cast<std::uint64_t>(size) << 32);
}

std::uint64_t HashText(std::string_view text) { return std::hash<std::string_view>()(text); }

std::uint64_t Mix(std::uint64_t hash, std::uint32_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    hash ^= hash >> 31;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 29);
}

// A table of numbers (entry + 1; 0 for a free slot) found by hash, with linear probing; the
// caller keeps the entries and says whether a slot's entry is the one looked for.
class Slots {
public:
    void Reserve(std::size_t entries) {
        std::size_t size = 16;
        while (size < entries * 2) size *= 2;
        if (size > slots_.size()) Rehash(size);
    }
    template <typename Matches>
    std::uint32_t Find(std::uint64_t hash, Matches&& matches) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) return kNone;
            if (hashes_[slot - 1] == hash && matches(slot - 1)) return slot - 1;
        }
    }
    void Insert(std::uint64_t hash, std::uint32_t entry) {
        if ((hashes_.size() + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(16, slots_.size() * 2));
        hashes_.push_back(hash);
        Place(hash, entry);
    }

private:
    void Place(std::uint64_t hash, std::uint32_t entry) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = entry + 1;
    }
    void Rehash(std::size_t size) {
        slots_.assign(size, 0);
        for (std::uint32_t entry = 0; entry < hashes_.size(); ++entry) Place(hashes_[entry], entry);
    }

    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> hashes_;  // by entry
};

// How SQLite compares a whole number with a floating-point one, exactly.
int CompareIntegerWithReal(std::int64_t i, double r) {
    if (r < -9223372036854775808.0) return +1;
    if (r >= 9223372036854775808.0) return -1;
    const auto y = static_cast<std::int64_t>(r);
    if (i < y) return -1;
    if (i > y) return +1;
    const auto s = static_cast<double>(i);
    if (s < r) return -1;
    if (s > r) return +1;
    return 0;
}

int CompareTexts(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    const int bytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (bytes != 0) return bytes;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The first eight bytes of `text` (zeros after a shorter one) as a number whose order is theirs:
// where two texts' numbers differ, CompareTexts orders the texts as their numbers.
std::uint64_t OrderingPrefix(std::string_view text) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    }
    return prefix;
}

int ClassOf(SourceRows::Type type) {
    switch (type) {
        case SourceRows::Type::Null: return 0;
        case SourceRows::Type::Integer:
        case SourceRows::Type::Real: return 1;
        default: return 2;
    }
}

// Calls the pump every so many comparisons of a sort.
class PumpedCount {
public:
    explicit PumpedCount(const std::function<void()>& pump) : pump_(pump) {}
    void Tick() {
        if (++count_ == kComparisonsPerPump) {
            count_ = 0;
            if (pump_) pump_();
        }
    }

private:
    const std::function<void()>& pump_;
    std::uint32_t count_ = 0;
};

}  // namespace

int CompareAsSqlite(const SourceRows::Value& a, const SourceRows::Value& b) {
    const int classA = ClassOf(a.type), classB = ClassOf(b.type);
    if (classA != classB) return classA < classB ? -1 : 1;
    switch (classA) {
        case 0: return 0;
        case 2: return CompareTexts(a.text, b.text);
        default: break;
    }
    if (a.type == SourceRows::Type::Integer && b.type == SourceRows::Type::Integer) {
        return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    }
    if (a.type == SourceRows::Type::Real && b.type == SourceRows::Type::Real) {
        return a.real < b.real ? -1 : (a.real > b.real ? 1 : 0);
    }
    if (a.type == SourceRows::Type::Integer) return CompareIntegerWithReal(a.integer, b.real);
    return -CompareIntegerWithReal(b.integer, a.real);
}

// The distinct texts of one column, each numbered once, and each row's number.
struct SourceRows::Dictionary {
    std::vector<std::uint32_t> idOfRow;   // kNone for a null
    std::vector<std::uint64_t> textOfId;  // where the text lies in bytes_
    Slots slots;
    std::vector<std::uint32_t> rankOfId;  // the order of the texts; stale when shorter than textOfId
};

// The rows of every combination of texts of some columns, from one pass over the rows.
struct SourceRows::Lookup {
    std::vector<int> columns;
    std::vector<std::uint32_t> keys;   // the text numbers of each group, columns.size() a group
    Slots slots;                       // groups by their key
    std::vector<std::uint32_t> start;  // each group's first place in rows; one more at the end
    std::vector<std::uint32_t> rows;   // by group, ascending within each
};

SourceRows::SourceRows(std::vector<MirrorColumn> columns)
    : columns_(std::move(columns)),
      stride_(columns_.size() + (columns_.size() + 7) / 8),
      textsOnly_(columns_.size(), true) {
    dictionaries_.resize(columns_.size());
}

SourceRows::~SourceRows() = default;

void SourceRows::Reserve(std::size_t rows) {
    // Room that is never used costs address space only: its pages are never touched.
    cells_.reserve(rows * stride_);
    bytes_.reserve(rows * kTextBytesPerRow);
}

void SourceRows::Add(std::size_t column, Type type, std::uint64_t payload) {
    if (column == 0) {
        if (rowCount_ >= kNone) throw Error(ErrorKind::Refused, "a source table holds too many rows");
        cells_.resize(cells_.size() + stride_);
    }
    Payload(rowCount_, column) = payload;
    TypeByte(rowCount_, column) = static_cast<std::uint8_t>(type);
    if (type == Type::Integer || type == Type::Real) textsOnly_[column] = false;
}

void SourceRows::AddNull(std::size_t column) { Add(column, Type::Null, 0); }

void SourceRows::AddInteger(std::size_t column, std::int64_t value) {
    Add(column, Type::Integer, std::bit_cast<std::uint64_t>(value));
}

void SourceRows::AddReal(std::size_t column, double value) {
    if (std::isnan(value)) {
        AddNull(column);
        return;
    }
    // A REAL column keeps a whole number as an integer and gives it back as a floating-point
    // number: minus zero comes back as zero.
    if (value == 0) value = 0;
    Add(column, Type::Real, std::bit_cast<std::uint64_t>(value));
}

void SourceRows::AddText(std::size_t column, std::string_view bytes) { Add(column, Type::Text, KeepText(bytes)); }

std::uint64_t SourceRows::KeepText(std::string_view bytes) {
    // Bytes the rows hold already (a value copied from another row) are not kept twice.
    if (!bytes.empty() && bytes.data() >= bytes_.data() && bytes.data() < bytes_.data() + bytes_.size()) {
        return TextPayload(static_cast<std::uint32_t>(bytes.data() - bytes_.data()), static_cast<std::uint32_t>(bytes.size()));
    }
    if (bytes_.size() + bytes.size() > 0xFFFFFFFFu) {
        throw Error(ErrorKind::Refused, "the texts of a source table reach 4 GB");
    }
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    Append(bytes_, bytes);
    return TextPayload(offset, static_cast<std::uint32_t>(bytes.size()));
}

SourceRows::Value SourceRows::At(std::size_t row, std::size_t column) const {
    const std::uint64_t payload = Payload(row, column);
    Value value;
    value.type = TypeAt(row, column);
    switch (value.type) {
        case Type::Integer: value.integer = std::bit_cast<std::int64_t>(payload); break;
        case Type::Real: value.real = std::bit_cast<double>(payload); break;
        case Type::Text: value.text = TextAt(payload); break;
        case Type::Null: break;
    }
    return value;
}

void SourceRows::PrefetchTexts(std::size_t row) const {
    for (std::size_t column = 0; column < columns_.size(); ++column) {
        if (TypeAt(row, column) == Type::Text) __builtin_prefetch(bytes_.data() + static_cast<std::uint32_t>(Payload(row, column)));
    }
}

void SourceRows::Set(std::size_t row, std::size_t column, const Value& value) {
    if (readers_ > 0) throw Error(ErrorKind::Invalid, "the source rows are being read");
    switch (value.type) {
        case Type::Null: Payload(row, column) = 0; break;
        case Type::Integer: Payload(row, column) = std::bit_cast<std::uint64_t>(value.integer); break;
        case Type::Real: Payload(row, column) = std::bit_cast<std::uint64_t>(value.real); break;
        case Type::Text: Payload(row, column) = KeepText(value.text); break;
    }
    TypeByte(row, column) = static_cast<std::uint8_t>(value.type);
    if (value.type == Type::Integer || value.type == Type::Real) textsOnly_[column] = false;
    Forget(column);
    Dictionary* dictionary = dictionaries_[column].get();
    if (!dictionary) return;
    if (!textsOnly_[column]) {
        dictionaries_[column].reset();
        return;
    }
    dictionary->idOfRow[row] = value.type == Type::Null ? kNone : Intern(*dictionary, Payload(row, column));
}

void SourceRows::SetTexts(std::size_t column, const ChangedRows& changes) {
    if (readers_ > 0) throw Error(ErrorKind::Invalid, "the source rows are being read");
    // The changed values view the changes' own store, which stays as it is meanwhile: a text met
    // again points to the bytes kept for it the first time.
    std::unordered_map<std::string_view, std::uint64_t> kept;
    for (std::size_t i = 0; i < changes.Size(); ++i) {
        const auto row = static_cast<std::size_t>(changes.Rowid(i) - 1);
        const std::optional<std::string_view> text = changes.Value(i);
        if (!text) {
            Set(row, column, Value{});
            continue;
        }
        const auto [found, added] = kept.try_emplace(*text, 0);
        if (added) {
            Set(row, column, Value{Type::Text, 0, 0, *text});
            found->second = Payload(row, column);
            continue;
        }
        Payload(row, column) = found->second;
        TypeByte(row, column) = static_cast<std::uint8_t>(Type::Text);
        if (Dictionary* dictionary = dictionaries_[column].get()) dictionary->idOfRow[row] = Intern(*dictionary, found->second);
    }
}

std::uint32_t SourceRows::Intern(Dictionary& dictionary, std::uint64_t payload) {
    const std::string_view text = TextAt(payload);
    const std::uint64_t hash = HashText(text);
    std::uint32_t id = dictionary.slots.Find(
        hash, [&](std::uint32_t candidate) { return TextAt(dictionary.textOfId[candidate]) == text; });
    if (id == kNone) {
        id = static_cast<std::uint32_t>(dictionary.textOfId.size());
        dictionary.textOfId.push_back(payload);
        dictionary.slots.Insert(hash, id);
    }
    return id;
}

std::string_view SourceRows::TextAt(std::uint64_t payload) const {
    return std::string_view(bytes_.data() + static_cast<std::uint32_t>(payload), static_cast<std::size_t>(payload >> 32));
}

bool SourceRows::CanLookUp(std::size_t column) const { return textsOnly_[column]; }

std::vector<std::string> SourceRows::DistinctTexts(std::size_t column) {
    // The rows' numbers of their texts: a text an edit has taken from every row keeps its number.
    const Dictionary& dictionary = Interned(column);
    std::vector<bool> seen(dictionary.textOfId.size());
    std::vector<std::string> texts;
    for (const std::uint32_t id : dictionary.idOfRow) {
        if (id == kNone || seen[id]) continue;
        seen[id] = true;
        texts.emplace_back(TextAt(dictionary.textOfId[id]));
    }
    return texts;
}

void SourceRows::Forget(std::size_t column) {
    places_.clear();
    std::erase_if(lookups_, [&](const std::unique_ptr<Lookup>& lookup) {
        return std::find(lookup->columns.begin(), lookup->columns.end(), static_cast<int>(column)) != lookup->columns.end();
    });
}

SourceRows::Dictionary& SourceRows::Interned(std::size_t column) {
    if (dictionaries_[column]) return *dictionaries_[column];
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->idOfRow.resize(rowCount_, kNone);
    std::uint64_t lastPayload = 0;
    std::uint32_t lastId = kNone;
    for (std::size_t row = 0; row < rowCount_; ++row) {
        PumpAt(row);
        if (TypeAt(row, column) != Type::Text) continue;
        const std::uint64_t payload = Payload(row, column);
        if (lastId != kNone && payload == lastPayload) {  // the same bytes as the row before
            dictionary->idOfRow[row] = lastId;
            continue;
        }
        const std::uint32_t id = Intern(*dictionary, payload);
        dictionary->idOfRow[row] = id;
        lastPayload = payload;
        lastId = id;
    }
    dictionaries_[column] = std::move(dictionary);
    return *dictionaries_[column];
}

void SourceRows::PumpAt(std::size_t row) const {
    if (row % kRowsPerPump == kRowsPerPump - 1 && pump_ && *pump_) (*pump_)();
}

std::span<const std::uint32_t> SourceRows::LookUp(std::span<const int> columns, std::span<const std::string_view> texts) {
    Lookup* lookup = nullptr;
    for (const auto& existing : lookups_) {
        if (std::equal(existing->columns.begin(), existing->columns.end(), columns.begin(), columns.end())) {
            lookup = existing.get();
        }
    }
    if (!lookup) {
        auto built = std::make_unique<Lookup>();
        built->columns.assign(columns.begin(), columns.end());
        std::vector<const Dictionary*> dictionaries;
        for (const int column : columns) dictionaries.push_back(&Interned(static_cast<std::size_t>(column)));
        const std::size_t width = columns.size();
        std::vector<std::uint32_t> groupOfRow(rowCount_, kNone);
        std::vector<std::uint32_t> key(width);
        std::vector<std::uint32_t> sizes;
        for (std::size_t row = 0; row < rowCount_; ++row) {
            PumpAt(row);
            std::uint64_t hash = 0;
            bool null = false;
            for (std::size_t c = 0; c < width; ++c) {
                key[c] = dictionaries[c]->idOfRow[row];
                if (key[c] == kNone) null = true;  // a null equals nothing
                hash = Mix(hash, key[c]);
            }
            if (null) continue;
            std::uint32_t group = built->slots.Find(hash, [&](std::uint32_t candidate) {
                return std::equal(key.begin(), key.end(), built->keys.begin() + candidate * width);
            });
            if (group == kNone) {
                group = static_cast<std::uint32_t>(sizes.size());
                built->keys.insert(built->keys.end(), key.begin(), key.end());
                built->slots.Insert(hash, group);
                sizes.push_back(0);
            }
            groupOfRow[row] = group;
            ++sizes[group];
        }
        built->start.resize(sizes.size() + 1, 0);
        for (std::size_t g = 0; g < sizes.size(); ++g) built->start[g + 1] = built->start[g] + sizes[g];
        built->rows.resize(built->start.back());
        std::vector<std::uint32_t> next(built->start.begin(), built->start.end() - 1);
        for (std::size_t row = 0; row < rowCount_; ++row) {
            if (groupOfRow[row] != kNone) built->rows[next[groupOfRow[row]]++] = static_cast<std::uint32_t>(row);
        }
        lookup = built.get();
        lookups_.push_back(std::move(built));
    }

    const std::size_t width = columns.size();
    std::vector<std::uint32_t> key(width);
    std::uint64_t hash = 0;
    for (std::size_t c = 0; c < width; ++c) {
        const Dictionary& dictionary = *dictionaries_[static_cast<std::size_t>(columns[c])];
        const std::string_view text = texts[c];
        key[c] = dictionary.slots.Find(HashText(text), [&](std::uint32_t candidate) {
            return TextAt(dictionary.textOfId[candidate]) == text;
        });
        if (key[c] == kNone) return {};
        hash = Mix(hash, key[c]);
    }
    const std::uint32_t group = lookup->slots.Find(hash, [&](std::uint32_t candidate) {
        return std::equal(key.begin(), key.end(), lookup->keys.begin() + candidate * width);
    });
    if (group == kNone) return {};
    return std::span<const std::uint32_t>(lookup->rows).subspan(lookup->start[group],
                                                                 lookup->start[group + 1] - lookup->start[group]);
}

std::vector<std::uint32_t> SourceRows::Ranks(std::size_t column, std::uint32_t& rankCount,
                                             const std::function<void()>& pump) {
    std::vector<std::uint32_t> ranks(rowCount_);
    PumpedCount count(pump);
    if (CanLookUp(column)) {
        Dictionary& dictionary = Interned(column);
        const std::size_t texts = dictionary.textOfId.size();
        if (dictionary.rankOfId.size() != texts) {
            // Each text with its first bytes as a number that orders as they do: most comparisons
            // are decided by it.
            std::vector<std::pair<std::uint64_t, std::uint32_t>> ids(texts);
            for (std::uint32_t id = 0; id < texts; ++id)
                ids[id] = {OrderingPrefix(TextAt(dictionary.textOfId[id])), id};
            std::sort(ids.begin(), ids.end(), [&](const auto& a, const auto& b) {
                count.Tick();
                if (a.first != b.first) return a.first < b.first;
                return CompareTexts(TextAt(dictionary.textOfId[a.second]), TextAt(dictionary.textOfId[b.second])) < 0;
            });
            dictionary.rankOfId.resize(texts);
            for (std::uint32_t rank = 0; rank < texts; ++rank) dictionary.rankOfId[ids[rank].second] = rank;
        }
        for (std::size_t row = 0; row < rowCount_; ++row) {
            const std::uint32_t id = dictionary.idOfRow[row];
            ranks[row] = id == kNone ? 0 : dictionary.rankOfId[id] + 1;  // nulls first
        }
        rankCount = static_cast<std::uint32_t>(texts + 1);
        return ranks;
    }
    // Numbers, or values of several kinds: the rows sorted by value, equal values one rank.
    std::vector<std::uint32_t> rows(rowCount_);
    for (std::uint32_t row = 0; row < rowCount_; ++row) rows[row] = row;
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        count.Tick();
        return CompareAsSqlite(At(a, column), At(b, column)) < 0;
    };
    if (!std::is_sorted(rows.begin(), rows.end(), less)) std::sort(rows.begin(), rows.end(), less);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && CompareAsSqlite(At(rows[i - 1], column), At(rows[i], column)) != 0) ++rank;
        ranks[rows[i]] = rank;
    }
    rankCount = rowCount_ == 0 ? 0 : rank + 1;
    return ranks;
}

const SourceRows::KeptPlaces* SourceRows::KeptPlacesFor(std::span<const OrderKey> keys) const {
    for (const KeptPlaces& kept : places_) {
        if (std::equal(kept.keys.begin(), kept.keys.end(), keys.begin(), keys.end())) return &kept;
    }
    return nullptr;
}

std::span<const std::uint32_t> SourceRows::PlacesInOrder(std::span<const OrderKey> keys,
                                                         const std::function<void()>& pump) {
    if (const KeptPlaces* kept = KeptPlacesFor(keys)) return kept->places;
    const std::vector<std::uint32_t> order = Order(keys, pump);
    KeptPlaces& kept = places_.emplace_back();
    kept.keys.assign(keys.begin(), keys.end());
    kept.places.resize(order.size());
    for (std::size_t place = 0; place < order.size(); ++place) kept.places[order[place]] = static_cast<std::uint32_t>(place);
    return kept.places;
}

bool SourceRows::HasPlacesInOrder(std::span<const OrderKey> keys) const { return KeptPlacesFor(keys) != nullptr; }

void SourceRows::SortRows(std::span<std::uint32_t> rows, std::span<const OrderKey> keys) const {
    // As Order: the keys up to the row number, then the row number (ascending unless it is a key
    // descending), which makes the order total.
    std::size_t used = 0;
    while (used < keys.size() && keys[used].column >= 0) ++used;
    const bool rowNumberDescending = used < keys.size() && keys[used].descending;
    std::sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t k = 0; k < used; ++k) {
            const auto column = static_cast<std::size_t>(keys[k].column);
            const int compared = CompareAsSqlite(At(a, column), At(b, column));
            if (compared != 0) return keys[k].descending ? compared > 0 : compared < 0;
        }
        return rowNumberDescending ? a > b : a < b;
    });
}

std::vector<std::uint32_t> SourceRows::Order(std::span<const OrderKey> keys, const std::function<void()>& pump) {
    // Keys after the row number decide nothing.
    std::size_t used = 0;
    while (used < keys.size() && keys[used].column >= 0) ++used;
    const bool byRowNumber = used < keys.size();
    const bool rowNumberDescending = byRowNumber && keys[used].descending;

    std::vector<std::uint32_t> order(rowCount_);
    for (std::uint32_t row = 0; row < rowCount_; ++row) order[row] = rowNumberDescending ? static_cast<std::uint32_t>(rowCount_ - 1 - row) : row;
    // Stable counting sorts by each key, the last key first.
    std::vector<std::uint32_t> sorted(rowCount_);
    std::vector<std::uint32_t> counts;
    for (std::size_t k = used; k-- > 0;) {
        std::uint32_t rankCount = 0;
        std::vector<std::uint32_t> ranks = Ranks(static_cast<std::size_t>(keys[k].column), rankCount, pump);
        if (keys[k].descending) {
            for (auto& rank : ranks) rank = rankCount - 1 - rank;
        }
        counts.assign(static_cast<std::size_t>(rankCount) + 1, 0);
        for (const std::uint32_t row : order) ++counts[ranks[row] + 1];
        for (std::size_t r = 1; r < counts.size(); ++r) counts[r] += counts[r - 1];
        for (const std::uint32_t row : order) sorted[counts[ranks[row]]++] = row;
        order.swap(sorted);
        if (pump) pump();
    }
    return order;
}

}  // namespace p2q
