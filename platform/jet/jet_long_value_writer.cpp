/*
 * Stores long values and deletes them again. Store picks the form by size: inline, one row, or a
 * chain of rows, and AddLongValueRow places each row in the page being filled or in a newly
 * appended one. DeleteLongValue walks the same structure from a row field and empties the rows it
 * finds. All changes are made to the JetFile's pages in memory.
 */
#include "platform/jet/jet_long_value_writer.h"

#include <set>
#include <utility>
#include <vector>

#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_format.h"
#include "platform/jet/jet_long_value.h"
#include "platform/jet/jet_page_edit.h"

namespace p2q::jet {
namespace {

// The largest row is 4080 bytes, and 4 of them go to the pointer to the next piece, which leaves
// 4076.
constexpr std::size_t kPieceData = kMaxRowSize - 4;

// The last 4 bytes of the header stay zero.
std::string Header(std::uint32_t lengthAndFlags, std::uint32_t pointer) {
    std::string header(kLongValueHeaderSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(header.data());
    Put32(p, lengthAndFlags);
    Put32(p + 4, pointer);
    return header;
}

}  // namespace

std::uint32_t LongValueWriter::AddLongValueRow(std::string_view row) {
    // Page 0 is the file header, so 0 can stand for no page yet. Once a row does not fit, the
    // writer moves on and does not return to the earlier page.
    if (currentPage_ != 0) {
        if (auto slot = AddRow(file_.MutablePage(currentPage_), row, 0)) return RowPointer{currentPage_, *slot}.Stored();
    }
    currentPage_ = file_.AppendPage();
    unsigned char* page = file_.MutablePage(currentPage_);
    InitDataPage(page, 0, true);
    const auto slot = AddRow(page, row, 0);
    // An empty page has 4096 - 14 = 4082 bytes free, just enough for a 4080-byte row and its
    // 2-byte slot.
    if (!slot) file_.Fail("a long value piece does not fit an empty page");
    return RowPointer{currentPage_, *slot}.Stored();
}

std::string LongValueWriter::Store(std::string_view data, bool allowInline) {
    // A greater length would run into the two flag bits.
    if (data.size() > kLongValueLengthMask) file_.Fail("a long value of " + std::to_string(data.size()) + " bytes is too long");
    const auto length = static_cast<std::uint32_t>(data.size());
    if (allowInline && data.size() <= kInlineLongValueLimit) {
        return Header(length | kLongValueInline, 0) + std::string(data);
    }
    if (data.size() <= kMaxRowSize) {
        return Header(length | kLongValueSinglePage, AddLongValueRow(data));
    }
    // Pieces are written last first, so that each knows where the next one lives.
    std::uint32_t next = 0;
    // Rounds up: 9000 bytes make 3 pieces of 4076, 4076 and 848 bytes. The 848-byte piece is
    // written first, with next pointer 0 to end the chain.
    std::size_t pieces = (data.size() + kPieceData - 1) / kPieceData;
    for (std::size_t i = pieces; i > 0; --i) {
        const std::string_view chunk = data.substr((i - 1) * kPieceData, kPieceData);
        std::string row(4, '\0');
        Put32(reinterpret_cast<unsigned char*>(row.data()), next);
        row += chunk;
        next = AddLongValueRow(row);
    }
    // With neither flag set, the header denotes a chain.
    return Header(length, next);
}

void DeleteLongValue(JetFile& file, std::string_view field) {
    if (field.empty()) return;
    const RowWhere where{};
    const LongValueRef ref = ParseLongValue(file, field, where);
    if (ref.storage == LongValueStorage::Inline) return;
    // Rows are collected before any is deleted, because emptying a row also removes its pointer to
    // the next one.
    std::vector<RowPointer> rows;
    std::set<std::pair<std::uint32_t, std::uint16_t>> seen;
    RowPointer at = ref.first;
    // Page 0 ends the chain, and `seen` keeps the walk finite and lists each row once.
    while (at.page != 0 && seen.insert({at.page, at.row}).second) {
        rows.push_back(at);
        if (ref.storage == LongValueStorage::SinglePage) break;
        DataPage page(file, at.page);
        const Slot slot = page.At(at.row);
        if (slot.kind == SlotKind::Deleted || slot.size() < 4) break;
        at = RowPointer::FromStored(Get32(page.Bytes() + slot.start));
    }
    for (const RowPointer& row : rows) {
        DataPage check(file, row.page);
        // Stops a stray pointer from deleting a row of a table's data page.
        if (!check.IsLongValuePage()) file.Fail("page " + std::to_string(row.page) + " should hold long values");
        check.At(row.row);
        // The row's bytes are freed but its slot stays, so the numbers of the other rows on the
        // page still hold.
        if (!ReplaceRow(file.MutablePage(row.page), row.row, {}, kSlotDeletedFlags)) {
            file.Fail("page " + std::to_string(row.page) + ": its rows are out of order, so it cannot be changed safely");
        }
    }
}

}  // namespace p2q::jet
