/*
 * Edits the rows of a data page in place. Slots grow upward from offset 14 while rows are packed
 * downward from the page's end, each slot's row below that of the slot before, and the gap between
 * is the free space. AddRow extends both sides; ReplaceOrderedRow shifts the lower rows to keep
 * them packed. Both refuse before changing anything, and both finish by recording the new free
 * space.
 */
#include "platform/jet/jet_page_edit.h"

#include <cstring>

#include "platform/jet/jet_format.h"

namespace p2q::jet {
namespace {

std::uint16_t SlotRaw(const unsigned char* page, std::uint16_t slot) {
    return Get16(page + kDataSlotsOffset + 2u * slot);
}

std::size_t SlotStart(const unsigned char* page, std::uint16_t slot) { return SlotRaw(page, slot) & kSlotOffsetMask; }

// Takes the last slot's row as the lowest, which is true only while the rows are in order.
std::size_t LowestRow(const unsigned char* page) {
    const std::uint16_t count = Get16(page + kDataRowCountOffset);
    return count == 0 ? kPageSize : SlotStart(page, static_cast<std::uint16_t>(count - 1));
}

void UpdateFreeSpace(unsigned char* page) { Put16(page + kDataFreeSpaceOffset, static_cast<std::uint32_t>(PageGap(page))); }

}  // namespace

void InitDataPage(unsigned char* page, std::uint32_t owner, bool longValues) {
    std::memset(page, 0, kPageSize);
    page[0] = kPageData;
    page[1] = 0x01;
    if (longValues) {
        std::memcpy(page + kDataOwnerOffset, kLongValueMark, 4);
    } else {
        Put32(page + kDataOwnerOffset, owner);
    }
    UpdateFreeSpace(page);
}

bool RowsInOrder(const unsigned char* page) {
    const std::uint16_t count = Get16(page + kDataRowCountOffset);
    const std::size_t tableEnd = kDataSlotsOffset + 2u * count;
    // Checked before the loop so that a damaged row count cannot make it read slots beyond the
    // page.
    if (tableEnd > kPageSize) return false;
    std::size_t previous = kPageSize;
    for (std::uint16_t slot = 0; slot < count; ++slot) {
        const std::size_t start = SlotStart(page, slot);
        // Equal starts are allowed: a deleted row with no bytes starts where the row before it
        // does.
        if (start > previous || start < tableEnd) return false;
        previous = start;
    }
    return true;
}

std::size_t PageGap(const unsigned char* page) {
    const std::size_t tableEnd = kDataSlotsOffset + 2u * Get16(page + kDataRowCountOffset);
    const std::size_t lowest = LowestRow(page);
    // Gives 0 instead of wrapping around when rows and slots overlap.
    return lowest > tableEnd ? lowest - tableEnd : 0;
}

std::optional<std::uint16_t> AddRow(unsigned char* page, std::string_view row, std::uint16_t flags) {
    const std::uint16_t count = Get16(page + kDataRowCountOffset);
    // The 2 extra bytes are for the new slot. On an empty page a 100-byte row starts at 3996 and
    // leaves 3996 - 16 = 3980 bytes free.
    if (count >= kMaxRowsPerPage || PageGap(page) < row.size() + 2) return std::nullopt;
    const std::size_t start = LowestRow(page) - row.size();
    if (!row.empty()) std::memcpy(page + start, row.data(), row.size());
    Put16(page + kDataSlotsOffset + 2u * count, static_cast<std::uint32_t>(start) | flags);
    Put16(page + kDataRowCountOffset, count + 1u);
    UpdateFreeSpace(page);
    return count;
}

bool ReplaceRow(unsigned char* page, std::uint16_t slot, std::string_view row, std::uint16_t flags) {
    return RowsInOrder(page) && ReplaceOrderedRow(page, slot, row, flags);
}

// The caller must know that RowsInOrder holds for the page, since row sizes are worked out from
// neighbouring slots.
bool ReplaceOrderedRow(unsigned char* page, std::uint16_t slot, std::string_view row, std::uint16_t flags) {
    const std::uint16_t count = Get16(page + kDataRowCountOffset);
    if (slot >= count) return false;
    const std::size_t start = SlotStart(page, slot);
    // A row's end is not stored: it is the start of the row in the slot before, or the page's end
    // for slot 0.
    const std::size_t end = slot == 0 ? kPageSize : SlotStart(page, static_cast<std::uint16_t>(slot - 1));
    const std::size_t oldSize = end - start;
    const std::size_t lowest = LowestRow(page);
    // Only growth needs free space, and no slot is added, so the gap is compared with the extra
    // bytes alone.
    if (row.size() > oldSize && row.size() - oldSize > PageGap(page)) return false;
    // Rows stored below this one (higher slots) move by the change in size.
    const std::size_t newStart = end - row.size();
    // With rows at 3996 and 3896, cutting slot 0 from 100 to 40 bytes puts it at 4056 and moves
    // the lower row to 3956. Adding `oldSize` first keeps the unsigned sum from going below zero.
    const std::size_t newLowest = lowest + oldSize - row.size();
    // The ranges can overlap, hence memmove. It runs before the new row is copied, as a longer row
    // would overwrite its neighbour; `row` must therefore not view this page's own bytes.
    std::memmove(page + newLowest, page + lowest, start - lowest);
    if (newLowest > lowest) std::memset(page + lowest, 0, newLowest - lowest);
    if (!row.empty()) std::memcpy(page + newStart, row.data(), row.size());  // a deleted row has no bytes
    Put16(page + kDataSlotsOffset + 2u * slot, static_cast<std::uint32_t>(newStart) | flags);
    for (std::uint16_t later = static_cast<std::uint16_t>(slot + 1); later < count; ++later) {
        const std::uint16_t raw = SlotRaw(page, later);
        const std::size_t moved = (raw & kSlotOffsetMask) + oldSize - row.size();
        // Only the offset changes; the upper bits with the slot's flags are carried over.
        Put16(page + kDataSlotsOffset + 2u * later, static_cast<std::uint32_t>(moved) | (raw & ~kSlotOffsetMask & 0xFFFF));
    }
    UpdateFreeSpace(page);
    return true;
}

}  // namespace p2q::jet
