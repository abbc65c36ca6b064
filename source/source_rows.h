#pragma once
// The rows of one loaded source table, held as the file gave them: every value typed as SQLite
// receives it (null, whole number, floating-point number, or a text as its
// code-page-936 bytes). The mirror serves them to SQLite as a virtual table (mirror_vtab.h), so
// that the statements run over these rows without a copy; the write-backs edit them in place.
//
// Besides its values, a table answers the two questions the statements ask of it, each prepared
// on first use in one pass over the rows and forgotten when an edit touches its columns:
//   - Lookup: the rows whose text columns hold given texts, byte for byte;
//   - Order: the rows in the order of given columns, values compared as SQLite compares them
//     (BINARY collation: nulls first, then numbers by value, then texts byte by byte).
// Texts are interned per column on first use for either (each distinct text numbered once), so
// that both work on numbers instead of texts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/growing_array.h"
#include "source/changed_rows.h"
#include "source/mirror_schema.h"

namespace p2q {

class SourceRows {
public:
    enum class Type : std::uint8_t { Null, Integer, Real, Text };

    // A value as the rows hold it; a text views the rows' bytes (valid until the next edit).
    struct Value {
        Type type = Type::Null;
        std::int64_t integer = 0;
        double real = 0;
        std::string_view text{};
    };

    // One column of an order, ascending unless `descending`; column -1 is the row number.
    struct OrderKey {
        int column = 0;
        bool descending = false;
        bool operator==(const OrderKey&) const = default;
    };

    explicit SourceRows(std::vector<MirrorColumn> columns);
    ~SourceRows();
    SourceRows(const SourceRows&) = delete;
    SourceRows& operator=(const SourceRows&) = delete;

    const std::vector<MirrorColumn>& Columns() const { return columns_; }
    std::size_t RowCount() const { return rowCount_; }

    // Loading: one value for each column in turn, then EndRow(). Throws Error(Refused) when the
    // texts of a table reach 4 GB.
    void Reserve(std::size_t rows);
    void AddNull(std::size_t column);
    void AddInteger(std::size_t column, std::int64_t value);
    void AddReal(std::size_t column, double value);  // a NaN is held as null, as SQLite holds it
    void AddText(std::size_t column, std::string_view bytes);
    void EndRow() { ++rowCount_; }

    // The value of column `column` of row `row` (0-based).
    Value At(std::size_t row, std::size_t column) const;
    Type TypeAt(std::size_t row, std::size_t column) const {
        return static_cast<Type>(reinterpret_cast<const std::uint8_t*>(&cells_[row * stride_ + columns_.size()])[column]);
    }

    // Asks the processor to fetch row `row`'s cells, or the bytes of its texts, ahead of their use:
    // a statement that takes the rows in another order than theirs would otherwise wait for memory
    // at each row. The texts' places are read from the cells, which should have been asked for
    // earlier.
    void PrefetchCells(std::size_t row) const {
        const char* cells = reinterpret_cast<const char*>(&cells_[row * stride_]);
        __builtin_prefetch(cells);
        __builtin_prefetch(cells + stride_ * sizeof(std::uint64_t) - 1);
    }
    void PrefetchTexts(std::size_t row) const;

    // Sets column `column` of row `row`. Throws Error(Invalid) while a statement reads the rows
    // (see ReadScope), Error(Refused) when the texts reach 4 GB.
    void Set(std::size_t row, std::size_t column, const Value& value);
    // Sets column `column` of each row of `changes` (by rowid, 1-based) to its text or null: the
    // same as Set for each in turn, a text met again kept once.
    void SetTexts(std::size_t column, const ChangedRows& changes);

    // Whether an equality lookup can serve column `column`: it holds texts and nulls only, so that
    // SQLite finds a row equal to a text exactly when its bytes are the same.
    bool CanLookUp(std::size_t column) const;
    // The texts column `column` holds, each once, in the order of the rows that first hold them
    // (nulls and numbers left out). Numbers the column's texts as a lookup or an order does.
    std::vector<std::string> DistinctTexts(std::size_t column);
    // The rows (ascending) whose columns `columns` (each one that CanLookUp) hold exactly `texts`;
    // empty when any of the texts is held by no row of its column. The span stays valid until the
    // next call or edit.
    std::span<const std::uint32_t> LookUp(std::span<const int> columns, std::span<const std::string_view> texts);

    // Every row, in the order of `keys` (rows equal in every key in row order), values compared as
    // SQLite compares them. Calls `pump` (when set) now and then during a long sort.
    std::vector<std::uint32_t> Order(std::span<const OrderKey> keys, const std::function<void()>& pump);
    // The place of every row in Order(keys), kept until a row changes: rows put in the order of
    // their places come as they come in the whole table's order. The span stays valid until the
    // next edit.
    std::span<const std::uint32_t> PlacesInOrder(std::span<const OrderKey> keys, const std::function<void()>& pump);
    // Whether PlacesInOrder(keys) is kept already.
    bool HasPlacesInOrder(std::span<const OrderKey> keys) const;
    // Puts `rows` (distinct) in the order they have in Order(keys), by comparing their values: for a
    // few rows, without the order of the whole table.
    void SortRows(std::span<std::uint32_t> rows, std::span<const OrderKey> keys) const;

    // Counts the statements reading the rows: edits are refused meanwhile, since SQLite holds on
    // to the bytes of texts it has been given.
    void BeginRead() { ++readers_; }
    void EndRead() { --readers_; }

    // Called (when set and not empty) now and then while a lookup or an order is prepared over
    // every row; it must outlive the rows.
    void SetPump(const std::function<void()>* pump) { pump_ = pump; }

private:
    struct Dictionary;
    struct Lookup;

    // A row's cells lie together, so that a statement that takes the rows in another order than
    // theirs meets one row in one place: a payload for each column (a number's bits, or where its
    // text lies in bytes_: offset in the low 32 bits, size in the high 32), then a type byte each.
    std::uint64_t& Payload(std::size_t row, std::size_t column) { return cells_[row * stride_ + column]; }
    std::uint64_t Payload(std::size_t row, std::size_t column) const { return cells_[row * stride_ + column]; }
    std::uint8_t& TypeByte(std::size_t row, std::size_t column) {
        return reinterpret_cast<std::uint8_t*>(&cells_[row * stride_ + columns_.size()])[column];
    }
    void Add(std::size_t column, Type type, std::uint64_t payload);
    std::uint64_t KeepText(std::string_view bytes);
    std::string_view TextAt(std::uint64_t payload) const;
    Dictionary& Interned(std::size_t column);
    // The number of the text at `payload` in `dictionary`, numbered anew when it is not there yet.
    std::uint32_t Intern(Dictionary& dictionary, std::uint64_t payload);
    // Dense ranks of the values of `column` in SQLite's order (0 for the smallest).
    std::vector<std::uint32_t> Ranks(std::size_t column, std::uint32_t& rankCount, const std::function<void()>& pump);
    void Forget(std::size_t column);
    // Calls the pump once every so many rows of a pass over the whole table.
    void PumpAt(std::size_t row) const;

    std::vector<MirrorColumn> columns_;
    std::size_t rowCount_ = 0;
    std::size_t stride_ = 0;           // words a row takes in cells_
    GrowingArray<std::uint64_t> cells_;
    std::vector<bool> textsOnly_;      // by column: no value but texts and nulls has been held
    GrowingText bytes_;  // every text, one after the other
    std::vector<std::unique_ptr<Dictionary>> dictionaries_;  // by column; null until interned
    std::vector<std::unique_ptr<Lookup>> lookups_;
    struct KeptPlaces {
        std::vector<OrderKey> keys;
        std::vector<std::uint32_t> places;
    };
    std::vector<KeptPlaces> places_;  // of PlacesInOrder, forgotten at any edit
    const KeptPlaces* KeptPlacesFor(std::span<const OrderKey> keys) const;  // null when not kept
    int readers_ = 0;
    const std::function<void()>* pump_ = nullptr;
};

// How SQLite orders two values (BINARY collation): negative, zero or positive.
int CompareAsSqlite(const SourceRows::Value& a, const SourceRows::Value& b);

}  // namespace p2q
