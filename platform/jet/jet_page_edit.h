#pragma once
// Changing data pages in memory: starting a page, adding a row, growing or shrinking a row in
// place (the rows stored below it shift, their slots follow), marking a slot. The page's
// free-space count always equals the gap between the slot table and the lowest row, as Access
// keeps it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace p2q::jet {

// Makes `page` an empty data page of the table whose definition is at `owner`, or a long-value
// page when `longValues`.
void InitDataPage(unsigned char* page, std::uint32_t owner, bool longValues);

// Whether the rows lie as Jet lays them out (each slot's row below the previous one, all below the
// slot table); only such a page can be changed safely.
bool RowsInOrder(const unsigned char* page);

// Free bytes between the slot table and the lowest row.
std::size_t PageGap(const unsigned char* page);

// Adds `row` with slot flags `flags`; the new slot's number, or nothing when the page has no room
// (a slot costs 2 bytes besides the row). The page's rows must be in order (RowsInOrder).
std::optional<std::uint16_t> AddRow(unsigned char* page, std::string_view row, std::uint16_t flags);

// Gives slot `slot` the bytes `row` (any length the page has room for) and the slot flags `flags`.
// False when the page has no room or its rows are not in order; the page is then unchanged.
bool ReplaceRow(unsigned char* page, std::uint16_t slot, std::string_view row, std::uint16_t flags);

// ReplaceRow for a page whose rows are known to be in order (RowsInOrder), without walking them.
bool ReplaceOrderedRow(unsigned char* page, std::uint16_t slot, std::string_view row, std::uint16_t flags);

}  // namespace p2q::jet
