#pragma once
// The layout of a data page: a slot table from the top, rows packed from the bottom of the page
// upwards (slot 0's row ends at the page's end, each next row ends where the previous starts).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/jet/jet_file.h"
#include "platform/jet/jet_format.h"

namespace p2q::jet {

enum class SlotKind : std::uint8_t { Row, MovedHere, Pointer, Deleted };

struct Slot {
    SlotKind kind = SlotKind::Row;
    std::uint16_t start = 0;  // first byte of the row inside the page
    std::uint16_t end = 0;    // one past its last byte
    std::uint16_t size() const { return static_cast<std::uint16_t>(end - start); }
};

// A row pointer as stored in pointer slots and long-value references: row number in the low byte,
// page in the upper three.
struct RowPointer {
    std::uint32_t page = 0;
    std::uint16_t row = 0;
    static RowPointer FromStored(std::uint32_t stored) {
        return {stored >> 8, static_cast<std::uint16_t>(stored & 0xFF)};
    }
    std::uint32_t Stored() const { return (page << 8) | (row & 0xFFu); }
};

// Where a row is, for messages; turned into text only when something fails.
struct RowWhere {
    const std::string* table = nullptr;
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
    const std::string* column = nullptr;
    std::string Text() const;
};

class DataPage {
public:
    // Checks that `page` is a data page with a sane slot table; fails with Error(Format) naming
    // the file and page otherwise.
    // `table` (when given) names the table in messages.
    DataPage(const JetFile& file, std::uint32_t page, const std::string* table = nullptr);

    std::uint32_t Number() const { return number_; }
    const unsigned char* Bytes() const { return bytes_; }
    std::uint16_t RowCount() const { return rowCount_; }
    std::uint32_t Owner() const { return Get32(bytes_ + kDataOwnerOffset); }
    bool IsLongValuePage() const;
    // Slot `row`, its bounds checked against the page (fails naming file, page and row).
    Slot At(std::uint16_t row) const;
    // The bytes of row `row` (any kind but deleted).
    std::string_view RowBytes(const Slot& slot) const {
        return {reinterpret_cast<const char*>(bytes_) + slot.start, slot.size()};
    }
    // Where a pointer slot's row lives.
    RowPointer PointerTarget(const Slot& slot) const;
    [[noreturn]] void Fail(const std::string& what) const;

private:
    const JetFile& file_;
    const unsigned char* bytes_;
    std::uint32_t number_;
    std::uint16_t rowCount_;
    const std::string* table_;
};

}  // namespace p2q::jet
