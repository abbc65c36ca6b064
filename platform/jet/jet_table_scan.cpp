/*
 * Goes through a table's stored rows and hands each one, decoded, to a callback. TableDataPages
 * lists the table's pages and checks that they belong to it. A first pass over them,
 * MovedRowHomes, collects the pointer slots; a second, in ScanRows, decodes the rows. The passes
 * are separate because a moved row can come earlier in the page list than the pointer that gives
 * its home.
 */
#include "platform/jet/jet_table_scan.h"

#include <unordered_map>

#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_row_decoder.h"
#include "platform/jet/jet_usage_map.h"

namespace p2q::jet {
namespace {

// The page goes above the 16 bits of the row, so no two places share a key: page 2, row 3 gives 2
// * 65536 + 3 = 131075.
std::uint64_t Key(std::uint32_t page, std::uint16_t row) { return (static_cast<std::uint64_t>(page) << 16) | row; }

// Home slot of every moved row, from the pointer slots that lead to it.
std::unordered_map<std::uint64_t, JetRowLocation> MovedRowHomes(const JetFile& file, const TableDef& def,
                                                                const std::vector<std::uint32_t>& pages) {
    std::unordered_map<std::uint64_t, JetRowLocation> homes;
    for (std::uint32_t number : pages) {
        DataPage page(file, number, &def.name);
        for (std::uint16_t row = 0; row < page.RowCount(); ++row) {
            // The raw flags are tested first, so only pointer slots are taken further.
            const std::uint16_t raw = Get16(page.Bytes() + kDataSlotsOffset + 2u * row);
            if ((raw & kSlotDeletedFlags) != kSlotPointerFlag) continue;
            const Slot slot = page.At(row);
            const RowPointer target = page.PointerTarget(slot);
            // Should two pointers lead to the same row, the later one counts.
            homes[Key(target.page, target.row)] = JetRowLocation{number, row};
        }
    }
    return homes;
}

}  // namespace

std::vector<std::uint32_t> TableDataPages(const JetFile& file, const TableDef& def) {
    const std::string what = "table \"" + def.name + "\"";
    std::vector<std::uint32_t> pages = ReadUsageMap(file, def.ownedMap, what);
    // The engine lists only the table's own data pages here. Any other page means the map or the
    // page is damaged (a zeroed stretch of the file, say): passing over it would lose its rows
    // without a word.
    for (std::uint32_t number : pages) {
        const unsigned char* bytes = file.Page(number, what);
        // The type comes first, because the owner field has its meaning only on a data page.
        if (bytes[0] != kPageData) {
            file.Fail(what + ": page " + std::to_string(number) + " is listed as one of its data pages but has page type " +
                      std::to_string(bytes[0]));
        }
        if (Get32(bytes + kDataOwnerOffset) != def.tdefPage) {
            file.Fail(what + ": page " + std::to_string(number) + " is listed as one of its data pages but belongs to page " +
                      std::to_string(Get32(bytes + kDataOwnerOffset)));
        }
    }
    return pages;
}

void ScanRows(const JetFile& file, const TableDef& def, const RowCallback& callback) {
    const std::vector<std::uint32_t> pages = TableDataPages(file, def);
    const auto homes = MovedRowHomes(file, def, pages);
    RowDecoder decoder(file, def);
    std::uint64_t rows = 0;
    for (std::uint32_t number : pages) {
        DataPage page(file, number, &def.name);
        for (std::uint16_t row = 0; row < page.RowCount(); ++row) {
            const Slot slot = page.At(row);
            // A pointer's row is met at the slot it was moved to, so taking it here too would
            // report and count it twice.
            if (slot.kind == SlotKind::Deleted || slot.kind == SlotKind::Pointer) continue;
            JetRowLocation location{number, row};
            if (slot.kind == SlotKind::MovedHere) {
                // Without a pointer to it, a moved row is reported at the place where it lies.
                const auto home = homes.find(Key(number, row));
                if (home != homes.end()) location = home->second;
            }
            // Error messages name the place where the bytes are, while the callback gets the row's
            // home.
            const RowWhere where{&def.name, number, row, nullptr};
            // The decoder reuses its values for the next row, so a callback must copy what it
            // wants to keep.
            callback(location, decoder.Decode(page.RowBytes(slot), where));
            ++rows;
        }
    }
    // The count can be compared only at the end, when the callback has had every row. A caller
    // should not rely on the result until ScanRows has returned.
    if (rows != def.rowCount) {
        file.Fail("table \"" + def.name + "\": its definition counts " + std::to_string(def.rowCount) +
                  " rows, its data pages hold " + std::to_string(rows));
    }
}

}  // namespace p2q::jet
