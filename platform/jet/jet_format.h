#pragma once
// Fixed facts of the Jet 4 file layout: page size, page kinds, offsets inside pages, column type
// codes, flags. Everything here is what the file format dictates; nothing is a choice of ours.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace p2q::jet {

inline constexpr std::size_t kPageSize = 4096;

// Page kinds (first byte of a page).
inline constexpr std::uint8_t kPageHeader = 0x00;
inline constexpr std::uint8_t kPageData = 0x01;
inline constexpr std::uint8_t kPageTableDef = 0x02;
inline constexpr std::uint8_t kPageUsageBitmap = 0x05;

// Database header (page 0).
inline constexpr std::size_t kHeaderVersionOffset = 0x14;
inline constexpr std::uint8_t kVersionJet4 = 0x01;
inline constexpr std::size_t kHeaderEncryptedStart = 0x18;
inline constexpr std::size_t kHeaderEncryptedSize = 128;
inline constexpr std::size_t kHeaderCodePageOffset = 0x3C;
inline constexpr std::size_t kHeaderDbKeyOffset = 0x3E;
inline constexpr std::size_t kHeaderSortOrderOffset = 0x6E;

// Data pages: free space, owning table definition, row count, then one slot (2 bytes) per row.
inline constexpr std::size_t kDataFreeSpaceOffset = 2;
inline constexpr std::size_t kDataOwnerOffset = 4;
inline constexpr std::size_t kDataRowCountOffset = 12;
inline constexpr std::size_t kDataSlotsOffset = 14;
inline constexpr std::uint16_t kSlotOffsetMask = 0x1FFF;
// A slot flagged 0x4000 alone holds a 4-byte pointer to where its row now lives; the row there is
// flagged 0x8000 so that a scan that follows pointers does not meet it twice. Both flags: deleted.
inline constexpr std::uint16_t kSlotPointerFlag = 0x4000;
inline constexpr std::uint16_t kSlotMovedHereFlag = 0x8000;
inline constexpr std::uint16_t kSlotDeletedFlags = 0xC000;
// Long-value pages carry this mark where data pages name their table.
inline constexpr char kLongValueMark[4] = {'L', 'V', 'A', 'L'};

// Table definition pages.
inline constexpr std::size_t kTdefNextPageOffset = 4;
inline constexpr std::size_t kTdefLengthOffset = 8;
inline constexpr std::size_t kTdefRowCountOffset = 16;
inline constexpr std::size_t kTdefAutoNumberOffset = 20;
inline constexpr std::size_t kTdefTableTypeOffset = 40;
inline constexpr std::size_t kTdefMaxColumnsOffset = 41;
inline constexpr std::size_t kTdefVarColumnsOffset = 43;
inline constexpr std::size_t kTdefColumnsOffset = 45;
inline constexpr std::size_t kTdefIndexesOffset = 47;
inline constexpr std::size_t kTdefRealIndexesOffset = 51;
inline constexpr std::size_t kTdefOwnedMapOffset = 55;
inline constexpr std::size_t kTdefFreeMapOffset = 59;
inline constexpr std::size_t kTdefRealIndexStart = 63;
inline constexpr std::size_t kTdefRealIndexEntrySize = 12;
inline constexpr std::size_t kTdefContinuationStart = 8;
inline constexpr std::uint8_t kTableTypeUser = 0x4E;
inline constexpr std::uint8_t kTableTypeSystem = 0x53;

// One column entry of a table definition.
inline constexpr std::size_t kColumnEntrySize = 25;
inline constexpr std::size_t kColumnTypeOffset = 0;
inline constexpr std::size_t kColumnNumberOffset = 5;
inline constexpr std::size_t kColumnVarIndexOffset = 7;
inline constexpr std::size_t kColumnRowIndexOffset = 9;
inline constexpr std::size_t kColumnMiscOffset = 11;
inline constexpr std::size_t kColumnFlagsOffset = 15;
inline constexpr std::size_t kColumnMiscFlagsOffset = 16;
inline constexpr std::size_t kColumnFixedOffsetOffset = 21;
inline constexpr std::size_t kColumnSizeOffset = 23;
inline constexpr std::uint8_t kColumnFlagFixed = 0x01;
inline constexpr std::uint8_t kColumnFlagNullable = 0x02;
inline constexpr std::uint8_t kColumnFlagAutoNumber = 0x04;
inline constexpr std::uint8_t kColumnMiscFlagCompressed = 0x01;
// Real index entries after the column names: 4 bytes, then 10 x (column number, order), ...
inline constexpr std::size_t kRealIndexDefSize = 52;
inline constexpr std::size_t kRealIndexColumnSlots = 10;
inline constexpr std::size_t kLogicalIndexDefSize = 28;

// Long values (memo, OLE): a 12-byte header in the row.
inline constexpr std::size_t kLongValueHeaderSize = 12;
inline constexpr std::uint32_t kLongValueInline = 0x80000000u;
inline constexpr std::uint32_t kLongValueSinglePage = 0x40000000u;
inline constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFFu;

// Usage maps: inline bitmap (start page + bits) or references to bitmap pages.
inline constexpr std::uint8_t kMapInline = 0x00;
inline constexpr std::uint8_t kMapReference = 0x01;
inline constexpr std::size_t kMapBitsPerPage = (kPageSize - 4) * 8;

// Catalog.
inline constexpr std::uint32_t kCatalogTdefPage = 2;
inline constexpr std::int32_t kObjectTypeTable = 1;
inline constexpr std::uint32_t kSystemObjectFlags = 0x80000002u;

// Row limits: the largest row a data page can take with one slot.
inline constexpr std::size_t kMaxRowSize = kPageSize - kDataSlotsOffset - 2;
// Row pointers keep the row number in one byte.
inline constexpr std::uint16_t kMaxRowsPerPage = 255;

inline std::uint16_t Get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get24(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}
inline std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Get64(const unsigned char* p) {
    return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
inline void Put16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
inline void Put64(unsigned char* p, std::uint64_t v) {
    Put32(p, static_cast<std::uint32_t>(v));
    Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace p2q::jet
