#pragma once
// Fixed facts of the Paradox table files (.DB data, .MB memos): header offsets, block layout, type
// codes, byte order. Everything here is what the file format dictates; nothing is a choice of ours.

#include <cstddef>
#include <cstdint>

namespace p2q::px {

// .DB header (little-endian).
inline constexpr std::size_t kRecordSizeOffset = 0x00;
inline constexpr std::size_t kHeaderSizeOffset = 0x02;
inline constexpr std::size_t kFileTypeOffset = 0x04;
inline constexpr std::size_t kBlockKbOffset = 0x05;
inline constexpr std::size_t kRecordCountOffset = 0x06;
inline constexpr std::size_t kBlocksInUseOffset = 0x0A;
inline constexpr std::size_t kFileBlocksOffset = 0x0C;
inline constexpr std::size_t kFirstBlockOffset = 0x0E;
inline constexpr std::size_t kLastBlockOffset = 0x10;
inline constexpr std::size_t kFieldCountOffset = 0x21;
inline constexpr std::size_t kKeyFieldsOffset = 0x23;
inline constexpr std::size_t kEncryptionOffset = 0x25;
inline constexpr std::size_t kSortOrderOffset = 0x29;
inline constexpr std::size_t kChangeCountOffset = 0x2D;
inline constexpr std::size_t kVersionOffset = 0x39;
inline constexpr std::size_t kMaxBlocksOffset = 0x3A;
inline constexpr std::size_t kAutoIncOffset = 0x49;
inline constexpr std::size_t kFirstFreeBlockOffset = 0x4D;
inline constexpr std::size_t kHeaderDataEndOffset = 0x51;
// Present from level 4 on (version byte 5 and above).
inline constexpr std::size_t kEncryption2Offset = 0x5C;
inline constexpr std::size_t kUpdateTimeOffset = 0x60;
inline constexpr std::size_t kHighFieldIdOffset = 0x64;
inline constexpr std::size_t kFieldInfoSizeOffset = 0x66;
inline constexpr std::size_t kCodePageOffset = 0x6A;
inline constexpr std::size_t kFieldInfoEndOffset = 0x6E;
inline constexpr std::size_t kFieldInfoOffsetLevel4 = 0x78;
inline constexpr std::size_t kFieldInfoOffsetLevel3 = 0x58;

inline constexpr std::uint8_t kFileTypeKeyed = 0;
inline constexpr std::uint8_t kFileTypeUnkeyed = 2;
inline constexpr std::uint32_t kNotEncrypted = 0xFF00FF00;

inline constexpr std::uint8_t kVersionLevel4 = 0x05;  // 0x05 to 0x09 are level 4
inline constexpr std::uint8_t kVersionLevel7 = 0x0C;
inline constexpr std::size_t kTableNameSizeLevel7 = 261;
inline constexpr std::size_t kTableNameSizeOlder = 79;

// Data blocks: next block, previous block, (records - 1) * record size; records follow.
inline constexpr std::size_t kBlockHeaderSize = 6;

// .MB memo file: 4 KB blocks; block 0 is its header.
inline constexpr std::size_t kMemoBlockSize = 4096;
inline constexpr std::uint8_t kMemoHeaderBlock = 0;
inline constexpr std::uint8_t kMemoSingleBlock = 2;  // one large value over one or more blocks
inline constexpr std::uint8_t kMemoSubBlock = 3;     // up to 64 small values in 16-byte paragraphs
inline constexpr std::uint8_t kMemoFreeBlock = 4;
inline constexpr std::size_t kMemoModCountOffset = 3;
inline constexpr std::size_t kSingleHeaderSize = 9;  // type, u16 blocks, u32 length, u16 modification
inline constexpr std::size_t kSubEntriesOffset = 12;
inline constexpr std::size_t kSubEntrySize = 5;      // paragraph, paragraphs, u16 modification, bytes in last
inline constexpr std::size_t kSubEntryCount = 64;
inline constexpr std::size_t kParagraph = 16;
inline constexpr std::size_t kSubFirstDataParagraph = 0x15;
inline constexpr std::size_t kSubMaxValue = 2048;    // larger values get blocks of their own
inline constexpr std::uint8_t kSingleIndex = 0xFF;   // index byte of a pointer to a type-2 block
inline constexpr std::size_t kMemoPointerSize = 10;  // u32 offset|index, u32 length, u16 modification
inline constexpr std::size_t kGraphicPrefixSize = 8; // graphics carry 8 bytes before their data

// Field type codes as stored in the header.
inline constexpr std::uint8_t kTypeAlpha = 0x01;
inline constexpr std::uint8_t kTypeDate = 0x02;
inline constexpr std::uint8_t kTypeShort = 0x03;
inline constexpr std::uint8_t kTypeLong = 0x04;
inline constexpr std::uint8_t kTypeCurrency = 0x05;
inline constexpr std::uint8_t kTypeNumber = 0x06;
inline constexpr std::uint8_t kTypeLogical = 0x09;
inline constexpr std::uint8_t kTypeMemo = 0x0C;
inline constexpr std::uint8_t kTypeBlob = 0x0D;
inline constexpr std::uint8_t kTypeFormattedMemo = 0x0E;
inline constexpr std::uint8_t kTypeOle = 0x0F;
inline constexpr std::uint8_t kTypeGraphic = 0x10;
inline constexpr std::uint8_t kTypeTime = 0x14;
inline constexpr std::uint8_t kTypeTimestamp = 0x15;
inline constexpr std::uint8_t kTypeAutoInc = 0x16;
inline constexpr std::uint8_t kTypeBcd = 0x17;
inline constexpr std::uint8_t kTypeBytes = 0x18;
inline constexpr std::size_t kBcdSize = 17;  // a BCD field's size byte holds its decimals

inline std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void Put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace p2q::px
