/*
 * Opens one data page and turns its slot table into checked row bounds. The constructor makes sure
 * that the slot table fits into the page, and At relies on that when it reads a slot. RowBytes and
 * PointerTarget in turn rely on bounds that At has checked. The page keeps a reference to the file
 * and a pointer to the table name, so both must outlive it.
 */
#include "platform/jet/jet_data_page.h"

#include <cstring>
#include <string>

namespace p2q::jet {

DataPage::DataPage(const JetFile& file, std::uint32_t page, const std::string* table)
    : file_(file),
      bytes_(table ? file.Page(page, "table \"" + *table + "\"") : file.Page(page)),
      number_(page),
      rowCount_(0),
      table_(table) {
    if (bytes_[0] != kPageData) Fail("is not a data page (page type " + std::to_string(bytes_[0]) + ")");
    rowCount_ = Get16(bytes_ + kDataRowCountOffset);
    // Reckoned in unsigned int, not 16 bits: 65535 rows need 131070 bytes of slots, which must not
    // wrap to a size that seems to fit.
    if (kDataSlotsOffset + 2u * rowCount_ > kPageSize) {
        Fail("has an impossible row count " + std::to_string(rowCount_));
    }
}

bool DataPage::IsLongValuePage() const {
    return std::memcmp(bytes_ + kDataOwnerOffset, kLongValueMark, 4) == 0;
}

Slot DataPage::At(std::uint16_t row) const {
    if (row >= rowCount_) {
        Fail("has no row " + std::to_string(row) + " (" + std::to_string(rowCount_) + " rows)");
    }
    const std::uint16_t raw = Get16(bytes_ + kDataSlotsOffset + 2u * row);
    Slot slot;
    const bool movedHere = (raw & kSlotMovedHereFlag) != 0;
    const bool pointer = (raw & kSlotPointerFlag) != 0;
    slot.kind = movedHere && pointer ? SlotKind::Deleted
                : pointer            ? SlotKind::Pointer
                : movedHere          ? SlotKind::MovedHere
                                     : SlotKind::Row;
    slot.start = static_cast<std::uint16_t>(raw & kSlotOffsetMask);
    // The previous slot's flags are masked off, so a deleted or pointer slot still marks where
    // this row ends. If slot 0 starts at 1900 and slot 1 at 1800, row 1 covers bytes 1800 to 1899.
    slot.end = row == 0 ? static_cast<std::uint16_t>(kPageSize)
                        : static_cast<std::uint16_t>(Get16(bytes_ + kDataSlotsOffset + 2u * (row - 1)) & kSlotOffsetMask);
    // The bounds of a deleted slot are returned unchecked, so its bytes must not be read through
    // them.
    if (slot.kind == SlotKind::Deleted) return slot;
    const std::size_t tableEnd = kDataSlotsOffset + 2u * rowCount_;
    // A start no greater than the end also keeps size() from wrapping; an empty row, with both
    // equal, passes.
    if (slot.start < tableEnd || slot.start > slot.end || slot.end > kPageSize) {
        Fail("row " + std::to_string(row) + " lies outside the page (bytes " + std::to_string(slot.start) + " to " +
             std::to_string(slot.end) + ")");
    }
    if (slot.kind == SlotKind::Pointer && slot.size() < 4) {
        Fail("row " + std::to_string(row) + " is a row pointer shorter than 4 bytes");
    }
    return slot;
}

RowPointer DataPage::PointerTarget(const Slot& slot) const {
    // Needs a slot of kind Pointer, for which At has made sure of the four bytes read here.
    return RowPointer{Get24(bytes_ + slot.start + 1), bytes_[slot.start]};
}

std::string RowWhere::Text() const {
    std::string text;
    if (table) text += "table \"" + *table + "\" ";
    text += "page " + std::to_string(page) + " row " + std::to_string(slot);
    if (column) text += " column \"" + *column + "\"";
    return text;
}

void DataPage::Fail(const std::string& what) const {
    file_.Fail((table_ ? "table \"" + *table_ + "\" " : std::string()) + "page " + std::to_string(number_) + " " + what);
}

}  // namespace p2q::jet
