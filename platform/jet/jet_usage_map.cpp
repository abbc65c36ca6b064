/*
 * Reads and extends the maps that record which pages belong to a table. Both entry points find the
 * map row through LocateMap and branch on its first byte: an inline map keeps its bits in the row,
 * a reference map keeps the numbers of bitmap pages. Reading gathers the set bits into a page
 * list; adding sets one bit and may first rebuild the row as a reference map. That rebuild uses
 * the reader and then the adder itself, so the two must agree on the layout.
 */
#include "platform/jet/jet_usage_map.h"

#include <cstring>

#include "platform/jet/jet_format.h"

namespace p2q::jet {
namespace {

struct MapRow {
    std::uint32_t page;
    std::uint16_t start;
    std::uint16_t size;
};

// Five bytes is the least a map row may have: the type byte and a four-byte start page. A row that
// is a pointer is rejected rather than followed.
MapRow LocateMap(const JetFile& file, RowPointer where, const std::string& what) {
    file.Page(where.page, what + ": its page map");
    DataPage page(file, where.page);
    const Slot slot = page.At(where.row);
    if (slot.kind == SlotKind::Deleted || slot.kind == SlotKind::Pointer || slot.size() < 5) {
        file.Fail(what + ": the page map at page " + std::to_string(where.page) + " row " + std::to_string(where.row) +
                  " is missing or damaged");
    }
    return {where.page, slot.start, slot.size()};
}

// Bit b of byte i stands for page firstPage + 8 * i + b: with firstPage 100, a byte 2 of 0x05
// yields pages 116 and 118. Low bits come first, which keeps the list ascending.
void CollectBits(const JetFile& file, const std::string& what, const unsigned char* bits, std::size_t bytes,
                 std::uint64_t firstPage, std::vector<std::uint32_t>& pages) {
    for (std::size_t i = 0; i < bytes; ++i) {
        if (bits[i] == 0) continue;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((bits[i] & (1u << bit)) == 0) continue;
            // Summed in 64 bits so that a damaged start page near the 32-bit limit cannot wrap
            // round and pass the bound check.
            const std::uint64_t page = firstPage + i * 8 + bit;
            if (page >= file.PageCount()) {
                file.Fail(what + ": its page map lists page " + std::to_string(page) + ", beyond the end of the file (" +
                          std::to_string(file.PageCount()) + " pages)");
            }
            pages.push_back(static_cast<std::uint32_t>(page));
        }
    }
}

const unsigned char* BitmapPage(const JetFile& file, std::uint32_t page, const std::string& what) {
    const unsigned char* bytes = file.Page(page, what + ": its page map");
    if (bytes[0] != kPageUsageBitmap) {
        file.Fail(what + ": page " + std::to_string(page) + " should be a page map but has page type " +
                  std::to_string(bytes[0]));
    }
    return bytes;
}

void SetBit(unsigned char* bits, std::uint64_t index) { bits[index / 8] |= static_cast<unsigned char>(1u << (index % 8)); }

}  // namespace

std::vector<std::uint32_t> ReadUsageMap(const JetFile& file, RowPointer where, const std::string& what) {
    const MapRow row = LocateMap(file, where, what);
    const unsigned char* map = file.Page(row.page) + row.start;
    std::vector<std::uint32_t> pages;
    if (map[0] == kMapInline) {
        CollectBits(file, what, map + 5, row.size - 5u, Get32(map + 1), pages);
    } else if (map[0] == kMapReference) {
        const std::size_t count = (row.size - 1u) / 4;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t bitmapPage = Get32(map + 1 + 4 * i);
            // A zero entry has no bitmap page. It still counts for position, because i decides the
            // first page number of the entries after it.
            if (bitmapPage == 0) continue;
            const unsigned char* bitmap = BitmapPage(file, bitmapPage, what);
            CollectBits(file, what, bitmap + 4, kPageSize - 4, static_cast<std::uint64_t>(i) * kMapBitsPerPage, pages);
        }
    } else {
        file.Fail(what + ": unknown page map type " + std::to_string(map[0]) + " at page " + std::to_string(row.page));
    }
    return pages;
}

// Needs a size of at least 1 for the type byte; 65 bytes give 16 zero entries.
std::string EmptyReferenceMap(std::size_t size) {
    std::string row(size, '\0');
    row[0] = static_cast<char>(kMapReference);
    return row;
}

// Bits are set with OR, so adding a page that is already marked changes nothing.
void AddToUsageMap(JetFile& file, RowPointer where, std::uint32_t page, const std::string& what) {
    MapRow row = LocateMap(file, where, what);
    unsigned char* map = file.MutablePage(row.page) + row.start;
    if (map[0] == kMapInline) {
        const std::uint32_t first = Get32(map + 1);
        const std::uint64_t covered = (row.size - 5u) * 8ull;
        // The first test keeps the unsigned subtraction from wrapping. A 65-byte inline row has 60
        // bitmap bytes, so with a start page of 100 it covers pages 100 to 579.
        if (page >= first && page - first < covered) {
            SetBit(map + 5, page - first);
            return;
        }
        // Out of the inline bitmap's reach: carry every marked page over into a reference map.
        const std::vector<std::uint32_t> marked = ReadUsageMap(file, where, what);
        if (row.size < 5) file.Fail(what + ": the page map is too small to grow");
        // The marks had to be copied out first because this wipes them. Once the type byte is
        // switched, the nested calls take the reference branch and do not convert again.
        std::memset(map, 0, row.size);
        map[0] = kMapReference;
        for (std::uint32_t p : marked) AddToUsageMap(file, where, p, what);
        // The nested calls can append pages to the file, so the pointer is fetched afresh.
        map = file.MutablePage(row.page) + row.start;
    } else if (map[0] != kMapReference) {
        file.Fail(what + ": unknown page map type " + std::to_string(map[0]) + " at page " + std::to_string(row.page));
    }
    // The quotient picks the entry in the row, the remainder the bit within that bitmap page.
    const std::size_t index = page / kMapBitsPerPage;
    if (index >= (row.size - 1u) / 4) {
        file.Fail(what + ": the page map cannot reach page " + std::to_string(page));
    }
    std::uint32_t bitmapPage = Get32(map + 1 + 4 * index);
    if (bitmapPage == 0) {
        bitmapPage = file.AppendPage();
        unsigned char* bitmap = file.MutablePage(bitmapPage);
        bitmap[0] = kPageUsageBitmap;
        bitmap[1] = 0x01;
        // Storing the number in the row is what makes the new bitmap page reachable for later
        // reads and adds.
        map = file.MutablePage(row.page) + row.start;
        Put32(map + 1 + 4 * index, bitmapPage);
    }
    BitmapPage(file, bitmapPage, what);
    SetBit(file.MutablePage(bitmapPage) + 4, page % kMapBitsPerPage);
}

}  // namespace p2q::jet
