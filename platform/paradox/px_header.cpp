/*
 * Turns the leading bytes of a .DB file into a checked TableHeader, and makes such bytes for a new
 * table. Reading runs in a fixed order: counts, layout, encryption, field list, names, with later
 * steps relying on bounds that earlier ones have proved. The header's bytes stay in `raw`, and
 * storing changed counts patches them there, in memory only. Creation checks the field list, works
 * out the sizes of the parts, then fills a zeroed buffer, so whatever is not written stays zero.
 */
#include "platform/paradox/px_header.h"

#include <ctime>

#include "platform/paradox/px_format.h"
#include "platform/paradox/px_messages.h"
#include "platform/text/codepage.h"

namespace p2q::px {
namespace {

std::string Hex(unsigned value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    text += kDigits[(value >> 4) & 0xF];
    text += kDigits[value & 0xF];
    return text;
}

const unsigned char* Bytes(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// From version 5 on, further fixed fields fill 0x58 to 0x77, so the type and size pairs start at
// 0x78 instead of 0x58.
std::size_t FieldInfoOffset(std::uint8_t version) {
    return version >= kVersionLevel4 ? kFieldInfoOffsetLevel4 : kFieldInfoOffsetLevel3;
}

std::size_t TableNameSize(std::uint8_t version) {
    return version >= kVersionLevel7 ? kTableNameSizeLevel7 : kTableNameSizeOlder;
}

// Copies values without judging them; CheckLayout does that next. The furthest byte read is 0x4C,
// inside the 0x58 bytes that ParseHeader demands beforehand.
void ReadCounts(TableHeader& h, const unsigned char* p) {
    h.record_size = Get16(p + kRecordSizeOffset);
    h.header_size = Get16(p + kHeaderSizeOffset);
    h.file_type = p[kFileTypeOffset];
    h.block_size = static_cast<std::size_t>(p[kBlockKbOffset]) * 1024;
    h.record_count = Get32(p + kRecordCountOffset);
    h.blocks_in_use = Get16(p + kBlocksInUseOffset);
    h.file_blocks = Get16(p + kFileBlocksOffset);
    h.first_block = Get16(p + kFirstBlockOffset);
    h.last_block = Get16(p + kLastBlockOffset);
    h.key_fields = Get16(p + kKeyFieldsOffset);
    h.sort_order = p[kSortOrderOffset];
    h.version = p[kVersionOffset];
    h.next_autoinc = Get32(p + kAutoIncOffset);
}

// The order of the tests matters. The version comes first because the least header size depends on
// it. Once the header is known to reach the field list and to lie within `available`, later reads
// at fixed offsets, such as the code page at 0x6A, stay inside the bytes.
void CheckLayout(const TableHeader& h, std::size_t available, const std::string& file) {
    if (h.version < 3 || h.version > kVersionLevel7) {
        throw MakeError(ErrorKind::Format, file, "不是可读的 Paradox 表文件"_cp,
                        "unknown version byte " + Hex(h.version) + "; levels 3, 4, 5 and 7 can be read");
    }
    if (h.file_type != kFileTypeKeyed && h.file_type != kFileTypeUnkeyed) {
        throw MakeError(ErrorKind::Format, file, "不是 Paradox 数据表文件"_cp,
                        "file type " + std::to_string(h.file_type) + " is an index, not a .DB table");
    }
    if (h.header_size < FieldInfoOffset(h.version)) FailDamaged(file, "header size " + std::to_string(h.header_size) + " is too small");
    if (h.header_size > available) {
        FailDamaged(file, "truncated: the header needs " + std::to_string(h.header_size) + " bytes, the file has " +
                              std::to_string(available));
    }
    if (h.record_size == 0) FailDamaged(file, "record size 0");
    if (h.block_size == 0 || h.block_size > 32 * 1024) FailDamaged(file, "block size " + std::to_string(h.block_size / 1024) + " KB");
    // At least one record must fit after the 6-byte block header, which keeps RecordsPerBlock at 1
    // or more. Blocks of 2048 bytes with 100-byte records give 2042 / 100 = 20.
    if (h.block_size < kBlockHeaderSize + h.record_size) {
        FailDamaged(file, "record size " + std::to_string(h.record_size) + " does not fit a block of " +
                              std::to_string(h.block_size) + " bytes");
    }
}

void CheckNotEncrypted(const unsigned char* p, std::uint8_t version, const std::string& file) {
    // From version 5 on, 0xFF00FF00 in the first place says only that the second one, at 0x5C,
    // holds the code. There, 0 and 0xFF00FF00 both count as unencrypted. Reading 0x5C needs the
    // header size check to have passed.
    std::uint32_t code = Get32(p + kEncryptionOffset);
    if (version >= kVersionLevel4 && code == kNotEncrypted) code = Get32(p + kEncryption2Offset);
    if (code != 0 && code != kNotEncrypted) {
        throw MakeError(ErrorKind::Refused, file, "表已加密，无法读取"_cp, "the table is password-protected");
    }
}

// The width a field of a fixed-size type must have; 0 when the file's size byte decides.
void CheckFieldSize(const ParadoxField& field, std::size_t index, const std::string& file) {
    // A fixed type must have exactly its own width, a blob field needs room for the 10-byte memo
    // pointer, and no field may have size 0. A BCD field passes because ReadFields has already put
    // 17 in place of its size byte.
    const std::uint16_t fixed = FixedFieldSize(field.type);
    const bool blob = IsParadoxBlobType(field.type);
    const bool bad = (fixed != 0 && field.size != fixed) || (blob && field.size < kMemoPointerSize) || field.size == 0;
    if (bad) {
        FailDamaged(file, "field " + std::to_string(index + 1) + " of type " + Hex(static_cast<unsigned>(field.type)) +
                              " has size " + std::to_string(field.size));
    }
}

// A field's offset is the sum of the widths before it: widths 10, 4 and 8 give offsets 0, 10 and
// 14 and a total of 22. That total must equal the record size, so every field lies within its
// record.
void ReadFields(TableHeader& h, std::string_view bytes, const std::string& file) {
    const unsigned char* p = Bytes(bytes);
    const std::size_t count = Get16(p + kFieldCountOffset);
    const std::size_t info = FieldInfoOffset(h.version);
    if (count == 0) FailDamaged(file, "no fields");
    if (info + 2 * count > h.header_size) FailDamaged(file, std::to_string(count) + " fields do not fit the header");
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ParadoxField field;
        field.type = static_cast<ParadoxType>(p[info + 2 * i]);
        field.size = field.type == ParadoxType::Bcd ? static_cast<std::uint16_t>(kBcdSize) : p[info + 2 * i + 1];
        CheckFieldSize(field, i, file);
        h.offsets.push_back(static_cast<std::uint16_t>(offset));
        offset += field.size;
        h.fields.push_back(std::move(field));
    }
    if (offset != h.record_size) {
        FailDamaged(file, "the fields take " + std::to_string(offset) + " bytes, the record size is " +
                              std::to_string(h.record_size));
    }
}

// A NUL-terminated text at `at`, which moves past it; fails when it runs past the header.
std::string ReadName(std::string_view header, std::size_t& at, const std::string& file, const char* what) {
    const std::size_t end = header.find('\0', at);
    if (at >= header.size() || end == std::string_view::npos) FailDamaged(file, std::string(what) + " runs past the header");
    std::string name(header.substr(at, end - at));
    at = end + 1;
    return name;
}

// Needs the fields from ReadFields, since their number decides where the names begin. Between the
// pairs and the names lie 4 + 4 * n bytes and the table name's fixed room: at level 7 with three
// fields, 120 + 6 + 4 + 12 + 261 = 403.
void ReadNames(TableHeader& h, std::string_view header, const std::string& file) {
    const std::size_t n = h.fields.size();
    std::size_t at = FieldInfoOffset(h.version) + 2 * n + 4 + 4 * n + TableNameSize(h.version);
    for (auto& field : h.fields) field.name = ReadName(header, at, file, "a field name");
    // Field numbers, then the sort order's name; older tables may end before it.
    at += 2 * n;
    // Looking for the NUL first keeps ReadName from failing here: a header without this name is
    // accepted and leaves `sort_order_name` empty, whereas a missing field name is damage.
    if (at < header.size() && header.find('\0', at) != std::string_view::npos) {
        h.sort_order_name = ReadName(header, at, file, "the sort order name");
    }
}

std::uint8_t BlockKbFor(std::size_t record_size) {
    // Room for a fair number of records in each block, as the database engine chooses.
    if (record_size <= 100) return 2;
    if (record_size <= 500) return 4;
    if (record_size <= 2000) return 16;
    return 32;
}

// Packs local time in the DOS form, date in the upper half and time in the lower. Seconds are
// halved to fit five bits, so odd ones round down: 14:30:21 gives 14 << 11 | 30 << 5 | 10 =
// 0x73CA.
std::uint32_t DosTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    const unsigned date = static_cast<unsigned>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const unsigned time = static_cast<unsigned>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return date << 16 | time;
}

// A memo needs a leader of one byte at least; other blobs may have none.
std::uint16_t MinimumSize(ParadoxType type) {
    if (type == ParadoxType::Memo) return kMemoPointerSize + 1;
    return IsParadoxBlobType(type) ? kMemoPointerSize : 1;
}

// The later steps of BuildHeader rely on these checks: sizes fit the single size byte, and names
// hold no NUL, which would end them early when read back. A fixed type may leave its size at 0,
// and its own width is then used.
void CheckNewFields(const std::vector<ParadoxField>& fields) {
    if (fields.empty() || fields.size() > 255) {
        throw Error(ErrorKind::Invalid, "新表的字段数无效"_cp + " (" + std::to_string(fields.size()) + " fields)");
    }
    std::size_t record = 0;
    for (const auto& field : fields) {
        const std::uint16_t fixed = FixedFieldSize(field.type);
        const bool sized_ok = fixed ? field.size == fixed || field.size == 0
                                    : field.size >= MinimumSize(field.type) && field.size <= 255;
        // A BCD field's size byte holds its decimals, which a field list does not carry.
        if (!IsKnownParadoxType(static_cast<std::uint8_t>(field.type)) || field.type == ParadoxType::Bcd || !sized_ok ||
            field.name.empty() ||
            field.name.find('\0') != std::string::npos) {
            throw Error(ErrorKind::Invalid, "新表的字段定义无效"_cp + ": " + field.name + " (type " +
                                                ParadoxTypeLetter(field.type) + ", size " + std::to_string(field.size) + ")");
        }
        record += fixed ? fixed : field.size;
    }
    if (record > 0xFFFF / 2) throw Error(ErrorKind::Invalid, "新表的记录太长"_cp + " (" + std::to_string(record) + " bytes)");
}

}  // namespace

ParadoxTableOptions TableHeader::Options() const {
    ParadoxTableOptions options;
    options.version = version;
    options.code_page = code_page;
    options.sort_order = sort_order;
    options.sort_order_name = sort_order_name;
    options.block_kb = static_cast<std::uint8_t>(block_size / 1024);
    return options;
}

std::uint16_t FixedFieldSize(ParadoxType type) {
    switch (type) {
    case ParadoxType::Logical: return 1;
    case ParadoxType::Short: return 2;
    case ParadoxType::Date:
    case ParadoxType::Long:
    case ParadoxType::Time:
    case ParadoxType::AutoInc: return 4;
    case ParadoxType::Number:
    case ParadoxType::Currency:
    case ParadoxType::Timestamp: return 8;
    case ParadoxType::Bcd: return static_cast<std::uint16_t>(kBcdSize);
    default: return 0;
    }
}

TableHeader ParseHeader(std::string_view bytes, const std::string& file) {
    if (bytes.size() < kFieldInfoOffsetLevel3) {
        FailDamaged(file, "truncated: " + std::to_string(bytes.size()) + " bytes, shorter than a table header");
    }
    TableHeader h;
    const unsigned char* p = Bytes(bytes);
    ReadCounts(h, p);
    CheckLayout(h, bytes.size(), file);
    CheckNotEncrypted(p, h.version, file);
    // Cutting the view at the header's end keeps the search for names from running on into the
    // data blocks.
    const std::string_view header = bytes.substr(0, h.header_size);
    ReadFields(h, header, file);
    ReadNames(h, header, file);
    if (h.version >= kVersionLevel4) h.code_page = Get16(p + kCodePageOffset);
    h.raw = std::string(header);
    return h;
}

// Expects `raw` to hold a whole header already, as the offsets are not checked here. Only the
// values listed are copied; changes to others, such as `key_fields` or `record_size`, do not reach
// `raw`.
void StoreCounts(TableHeader& h) {
    auto* p = reinterpret_cast<unsigned char*>(h.raw.data());
    Put32(p + kRecordCountOffset, h.record_count);
    Put16(p + kBlocksInUseOffset, h.blocks_in_use);
    Put16(p + kFileBlocksOffset, h.file_blocks);
    Put16(p + kFirstBlockOffset, h.first_block);
    Put16(p + kLastBlockOffset, h.last_block);
    Put16(p + kMaxBlocksOffset, h.file_blocks);
    Put32(p + kAutoIncOffset, h.next_autoinc);
    // A one-byte counter that wraps from 255 to 0.
    ++p[kChangeCountOffset];
}

namespace {

// Sizes of a new header's parts.
struct NewLayout {
    std::uint8_t version = 0;
    std::size_t name_size = 0;  // the table name's room
    std::size_t names = 0;      // field names with their NULs
    std::size_t record = 0;
    std::size_t data_end = 0;
    std::size_t header_size = 0;
    std::uint8_t block_kb = 0;
};

NewLayout LayoutFor(const std::vector<ParadoxField>& fields, const ParadoxTableOptions& options) {
    NewLayout layout;
    // Only the layout with the field list at 0x78 is written, so a version below 5, such as one
    // taken from a level 3 table, becomes level 7.
    layout.version = options.version >= kVersionLevel4 ? options.version : kVersionLevel7;
    layout.name_size = TableNameSize(layout.version);
    for (const auto& field : fields) {
        layout.names += field.name.size() + 1;
        layout.record += FixedFieldSize(field.type) ? FixedFieldSize(field.type) : field.size;
    }
    const std::size_t n = fields.size();
    // These terms mirror the steps WriteFieldList takes; a change to one needs the same change in
    // the other. Level 7 with three fields, 15 bytes of names and a 5-letter sort order name: 120
    // + 6 + 4 + 12 + 261 + 15 + 6 + 6 = 430, which the next line rounds up to 2048.
    layout.data_end = kFieldInfoOffsetLevel4 + 2 * n + 4 + 4 * n + layout.name_size + layout.names + 2 * n +
                      options.sort_order_name.size() + 1;
    layout.header_size = (layout.data_end + 0x7FF) / 0x800 * 0x800;
    layout.block_kb = options.block_kb ? options.block_kb : BlockKbFor(layout.record);
    if (kBlockHeaderSize + layout.record > layout.block_kb * 1024u) {
        throw Error(ErrorKind::Invalid, "新表的记录超过数据块大小"_cp + " (" + std::to_string(layout.record) + " bytes)");
    }
    return layout;
}

// The fixed part (0x00 to 0x77) as the database engine writes it for an empty, unkeyed table.
void WriteFixedPart(unsigned char* p, const NewLayout& layout, std::size_t n, const ParadoxTableOptions& options) {
    // Record and block counts, block numbers, key fields and the next autoincrement value are not
    // set: the zeros BuildHeader starts from suit an empty table.
    Put16(p + kRecordSizeOffset, static_cast<std::uint16_t>(layout.record));
    Put16(p + kHeaderSizeOffset, static_cast<std::uint16_t>(layout.header_size));
    p[kFileTypeOffset] = kFileTypeUnkeyed;
    p[kBlockKbOffset] = layout.block_kb;
    Put16(p + kFieldCountOffset, static_cast<std::uint16_t>(n));
    // This marker sends readers to the second place at 0x5C, which stays 0 and so means
    // unencrypted, as CheckNotEncrypted reads it.
    Put32(p + kEncryptionOffset, kNotEncrypted);
    p[kSortOrderOffset] = options.sort_order;
    p[kChangeCountOffset] = 1;
    p[kChangeCountOffset + 1] = 1;
    p[kVersionOffset] = layout.version;
    p[0x3E] = 0x1F;  // constant in every table the engine writes
    p[0x3F] = 0x0F;
    Put16(p + kHeaderDataEndOffset, static_cast<std::uint16_t>(layout.data_end));
    p[0x56] = 0x20;
    Put16(p + 0x58, static_cast<std::uint16_t>(0x0100 | layout.version));
    Put16(p + 0x5A, static_cast<std::uint16_t>(0x0100 | layout.version));
    Put32(p + kUpdateTimeOffset, DosTimeNow());
    Put16(p + kHighFieldIdOffset, static_cast<std::uint16_t>(n + 1));
    // Sizes of the field descriptions as the engine records them (checked on its own tables).
    const std::size_t info_size = layout.name_size + layout.names + 6 * n + 36;
    Put16(p + kFieldInfoSizeOffset, static_cast<std::uint16_t>(info_size));
    Put16(p + kCodePageOffset, options.code_page);
    p[0x6C] = 0x01;
    p[0x6D] = 0x01;
    Put16(p + kFieldInfoEndOffset, static_cast<std::uint16_t>(info_size + 2 * n));
    Put16(p + 0x70, 1);
}

// Field types and sizes, the table's name, the field names and numbers, the sort order's name.
void WriteFieldList(std::string& raw, const NewLayout& layout, const std::vector<ParadoxField>& fields,
                    const ParadoxTableOptions& options, std::string_view file_name) {
    // Walks `at` through the parts in the order they lie in the header. Each replace puts in as
    // many bytes as it takes out, so the buffer keeps its size and the zeros left after a text
    // serve as its NUL and padding.
    auto* p = reinterpret_cast<unsigned char*>(raw.data());
    std::size_t at = kFieldInfoOffsetLevel4;
    for (const auto& field : fields) {
        p[at++] = static_cast<unsigned char>(field.type);
        // For a BCD field this byte would mean decimals, not width; CheckNewFields refuses that
        // type, so 17 is never written here.
        p[at++] = static_cast<unsigned char>(FixedFieldSize(field.type) ? FixedFieldSize(field.type) : field.size);
    }
    at += 4 + 4 * fields.size();  // pointers the engine fills in memory only
    // Cutting at one less than the room leaves a NUL at the end: up to 260 bytes are kept at level
    // 7, 78 below it.
    const std::string_view name = file_name.substr(0, layout.name_size - 1);
    raw.replace(at, name.size(), name);
    at += layout.name_size;
    for (const auto& field : fields) {
        raw.replace(at, field.name.size(), field.name);
        at += field.name.size() + 1;
    }
    for (std::size_t i = 0; i < fields.size(); ++i, at += 2) Put16(p + at, static_cast<std::uint16_t>(i + 1));
    raw.replace(at, options.sort_order_name.size(), options.sort_order_name);
}

}  // namespace

std::string BuildHeader(const std::vector<ParadoxField>& fields, const ParadoxTableOptions& options,
                        std::string_view file_name) {
    CheckNewFields(fields);
    const NewLayout layout = LayoutFor(fields, options);
    std::string raw(layout.header_size, '\0');
    WriteFixedPart(reinterpret_cast<unsigned char*>(raw.data()), layout, fields.size(), options);
    WriteFieldList(raw, layout, fields, options, file_name);
    return raw;
}

}  // namespace p2q::px
