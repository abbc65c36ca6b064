/*
 * Reads a table's definition from its chain of pages into a TableDef. DefinitionReader joins the
 * pages into one string of bytes and hands out pieces of it after a bounds check. ReadTableDef
 * walks that string from front to back: the head, an entry per index, the column entries, the
 * column names, the index definitions. Each part after the head is found only by where the one
 * before it ends, so the reads cannot change places. Columns are sorted by number once names and
 * index marks are in place.
 */
#include "platform/jet/jet_table_def.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/jet/jet_format.h"
#include "platform/jet/jet_text.h"

namespace p2q::jet {
namespace {

// The definition's bytes over all its pages, read with bounds checks.
class DefinitionReader {
public:
    DefinitionReader(const JetFile& file, std::uint32_t firstPage, const std::string& name)
        : file_(file), name_(name), page_(firstPage) {
        std::set<std::uint32_t> seen;
        std::uint32_t page = firstPage;
        while (page != 0) {
            // A page met twice would keep the chain going forever; a next page of 0 ends it.
            if (!seen.insert(page).second) Fail("its definition pages loop back to page " + std::to_string(page));
            const unsigned char* bytes = file.Page(page, "table \"" + name + "\" (definition page " +
                                                                 std::to_string(firstPage) + ")");
            if (bytes[0] != kPageTableDef) {
                Fail("page " + std::to_string(page) + " is not a table definition (page type " +
                     std::to_string(bytes[0]) + ")");
            }
            // Later pages begin with a header of their own, which is left out so that the
            // definition's bytes run on without a gap. data_ is empty only for the first page.
            const std::size_t from = data_.empty() ? 0 : kTdefContinuationStart;
            data_.append(reinterpret_cast<const char*>(bytes) + from, kPageSize - from);
            page = Get32(bytes + kTdefNextPageOffset);
        }
    }
    const unsigned char* At(std::size_t offset, std::size_t size) const {
        // Compared by subtraction, so that a large size cannot overflow the sum and pass. The
        // pointer stays good as long as the reader, since data_ does not change after
        // construction.
        if (offset > data_.size() || size > data_.size() - offset) {
            Fail("its definition is truncated (needs byte " + std::to_string(offset + size) + " of " +
                 std::to_string(data_.size()) + ")");
        }
        return reinterpret_cast<const unsigned char*>(data_.data()) + offset;
    }
    // Messages name the first page of the chain, whichever page the trouble is on.
    [[noreturn]] void Fail(const std::string& what) const {
        file_.Fail("table \"" + name_ + "\" (definition page " + std::to_string(page_) + "): " + what);
    }

private:
    const JetFile& file_;
    // Held by reference, so the name must outlive the reader.
    const std::string& name_;
    std::uint32_t page_;
    std::string data_;
};

// Fills in what the fixed-size entry holds. The name and the indexed mark come from later parts of
// the definition.
JetColumn ReadColumn(const unsigned char* entry) {
    JetColumn column;
    column.type = static_cast<JetType>(entry[kColumnTypeOffset]);
    column.number = Get16(entry + kColumnNumberOffset);
    column.varIndex = Get16(entry + kColumnVarIndexOffset);
    column.fixedOffset = Get16(entry + kColumnFixedOffsetOffset);
    const std::uint8_t flags = entry[kColumnFlagsOffset];
    column.fixed = (flags & kColumnFlagFixed) != 0;
    column.nullable = (flags & kColumnFlagNullable) != 0;
    column.compressedUnicode = (entry[kColumnMiscFlagsOffset] & kColumnMiscFlagCompressed) != 0;
    column.precision = entry[kColumnMiscOffset];
    column.scale = entry[kColumnMiscOffset + 1];
    // A Boolean takes no bytes in the row, since its value is its null mask bit, so the stored
    // size is passed over.
    column.size = column.type == JetType::Boolean ? 0 : Get16(entry + kColumnSizeOffset);
    return column;
}

void MarkIndexedColumns(const DefinitionReader& reader, std::size_t offset, std::uint32_t realIndexes,
                        std::vector<JetColumn>& columns) {
    // One flag for each possible 16-bit number, so a damaged column number cannot reach outside
    // the vector.
    std::vector<bool> covered(0x10000, false);
    for (std::uint32_t i = 0; i < realIndexes; ++i) {
        const unsigned char* entry = reader.At(offset + i * kRealIndexDefSize, kRealIndexDefSize);
        for (std::size_t k = 0; k < kRealIndexColumnSlots; ++k) {
            // The column slots start 4 bytes into the entry and are 3 bytes apart, so slot 2 is
            // read at byte 10. 0xFFFF marks a slot not in use.
            const std::uint16_t number = Get16(entry + 4 + 3 * k);
            if (number != 0xFFFF) covered[number] = true;
        }
    }
    for (JetColumn& column : columns) column.indexed = covered[column.number];
}

}  // namespace

TableDef ReadTableDef(const JetFile& file, std::uint32_t tdefPage, const std::string& name) {
    DefinitionReader reader(file, tdefPage, name);
    TableDef def;
    def.name = name;
    def.tdefPage = tdefPage;
    const unsigned char* head = reader.At(0, kTdefRealIndexStart);
    def.rowCount = Get32(head + kTdefRowCountOffset);
    def.maxColumnNumber = Get16(head + kTdefMaxColumnsOffset);
    def.varColumnCount = Get16(head + kTdefVarColumnsOffset);
    const std::uint16_t columnCount = Get16(head + kTdefColumnsOffset);
    const std::uint32_t realIndexes = Get32(head + kTdefRealIndexesOffset);
    def.ownedMap = RowPointer::FromStored(Get32(head + kTdefOwnedMapOffset));
    def.freeMap = RowPointer::FromStored(Get32(head + kTdefFreeMapOffset));
    // Checked before the count is multiplied into an offset and used as a loop limit: 1000 passes,
    // 1001 fails.
    if (realIndexes > 1000) reader.Fail("it claims " + std::to_string(realIndexes) + " indexes");

    std::size_t offset = kTdefRealIndexStart + realIndexes * kTdefRealIndexEntrySize;
    def.columns.reserve(columnCount);
    for (std::uint16_t i = 0; i < columnCount; ++i) {
        def.columns.push_back(ReadColumn(reader.At(offset, kColumnEntrySize)));
        offset += kColumnEntrySize;
    }
    // The names follow all the entries, in the same order, so they must be paired before the sort.
    // Each is a 2-byte length, counted in bytes, and then the text: a name of 10 bytes moves
    // offset on by 12.
    for (JetColumn& column : def.columns) {
        const std::uint16_t length = Get16(reader.At(offset, 2));
        const unsigned char* text = reader.At(offset + 2, length);
        AppendCp936FromStored(column.name, std::string_view(reinterpret_cast<const char*>(text), length));
        offset += 2u + length;
    }
    // offset now stands just behind the last name, where the index definitions begin.
    MarkIndexedColumns(reader, offset, realIndexes, def.columns);
    // CrackRow gives out the row's fixed columns in this order, so number order decides which of
    // them a short row still holds.
    std::stable_sort(def.columns.begin(), def.columns.end(),
                     [](const JetColumn& a, const JetColumn& b) { return a.number < b.number; });
    for (const JetColumn& column : def.columns) {
        // CrackRow takes varIndex as a place in the row's offset table. When the definition counts
        // no variable columns it reads no such table and leaves the column null, so the index does
        // not matter then.
        if (!column.fixed && column.type != JetType::Boolean && column.varIndex >= def.varColumnCount &&
            def.varColumnCount != 0) {
            reader.Fail("column \"" + column.name + "\" has variable index " + std::to_string(column.varIndex) +
                        " of " + std::to_string(def.varColumnCount));
        }
        // A row lies within one page, so no fixed column can end beyond the page size. CrackRow
        // checks again against the row's real length.
        if (column.fixed && column.fixedOffset + column.size > kPageSize) {
            reader.Fail("column \"" + column.name + "\" lies outside any row");
        }
    }
    return def;
}

}  // namespace p2q::jet
