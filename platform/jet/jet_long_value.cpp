/*
 * Reads long values back from a row field. ParseLongValue splits the header into storage kind,
 * length and first row pointer, and AppendLongValue uses these to gather the bytes from the field,
 * from one row or along a chain. LongValueRow fetches the rows for the last two kinds. Lengths and
 * pointers come from the file, so they are checked as they are followed, and a mismatch ends in
 * JetFile::Fail with the place of the row.
 */
#include "platform/jet/jet_long_value.h"

#include <set>
#include <utility>

#include "platform/jet/jet_format.h"

namespace p2q::jet {
namespace {

std::string_view LongValueRow(const JetFile& file, RowPointer at, const RowWhere& where,
                              std::unordered_set<std::uint64_t>* used) {
    // The key holds the page above the low 16 bits and the row in them: page 5, row 2 gives
    // 327682. The set is the caller's and can span many values, so a second meeting means shared
    // storage.
    if (used && !used->insert((static_cast<std::uint64_t>(at.page) << 16) | at.row).second) {
        file.Fail(where.Text() + ": long value at page " + std::to_string(at.page) + " row " + std::to_string(at.row) +
                  " belongs to another value too");
    }
    // The result is not needed: the call makes a pointer past the end of the file fail with the
    // row's place in the message.
    file.Page(at.page, where.Text() + ": its long value");
    DataPage page(file, at.page, where.table);
    const Slot slot = page.At(at.row);
    if (slot.kind == SlotKind::Deleted || slot.kind == SlotKind::Pointer) {
        file.Fail(where.Text() + ": long value at page " + std::to_string(at.page) + " row " + std::to_string(at.row) +
                  " is a deleted row");
    }
    return page.RowBytes(slot);
}

}  // namespace

LongValueRef ParseLongValue(const JetFile& file, std::string_view field, const RowWhere& where) {
    if (field.size() < kLongValueHeaderSize) {
        file.Fail(where.Text() + ": long value field of " + std::to_string(field.size()) + " bytes is shorter than its header");
    }
    const auto* p = reinterpret_cast<const unsigned char*>(field.data());
    const std::uint32_t head = Get32(p);
    LongValueRef ref;
    // The top two bits are flags, the other 30 the length: 0x40000BB8 is 3000 bytes in a single
    // page.
    ref.length = head & kLongValueLengthMask;
    ref.first = RowPointer::FromStored(Get32(p + 4));
    // Tested first, so the inline flag wins if both flags are set.
    if (head & kLongValueInline) {
        ref.storage = LongValueStorage::Inline;
        // The subtraction cannot wrap, because the field was found to be at least as long as the
        // header.
        if (ref.length > field.size() - kLongValueHeaderSize) {
            file.Fail(where.Text() + ": inline long value claims " + std::to_string(ref.length) + " bytes but the field holds " +
                      std::to_string(field.size() - kLongValueHeaderSize));
        }
    } else if (head & kLongValueSinglePage) {
        ref.storage = LongValueStorage::SinglePage;
    } else {
        ref.storage = LongValueStorage::Chain;
    }
    return ref;
}

void AppendLongValue(const JetFile& file, std::string_view field, std::string& out, const RowWhere& where,
                     std::unordered_set<std::uint64_t>* used) {
    if (field.empty()) return;  // an empty value may be stored without a header
    const LongValueRef ref = ParseLongValue(file, field, where);
    if (ref.storage == LongValueStorage::Inline) {
        out.append(field.substr(kLongValueHeaderSize, ref.length));
        return;
    }
    if (ref.storage == LongValueStorage::SinglePage) {
        const std::string_view data = LongValueRow(file, ref.first, where, used);
        // The row may be longer than the value, and the surplus is ignored; a shorter one is an
        // error.
        if (data.size() < ref.length) {
            file.Fail(where.Text() + ": long value at page " + std::to_string(ref.first.page) + " holds " +
                      std::to_string(data.size()) + " of its " + std::to_string(ref.length) + " bytes");
        }
        out.append(data.substr(0, ref.length));
        return;
    }
    // `out` may already hold other text, so progress is measured from here.
    const std::size_t start = out.size();
    // Catches a chain that loops even when the caller passes no `used`.
    std::set<std::pair<std::uint32_t, std::uint16_t>> seen;
    RowPointer at = ref.first;
    // The length ends the loop, so the next pointer in the last piece is not followed, and a chain
    // of length zero reads no row.
    while (out.size() - start < ref.length) {
        if (at.page == 0 || !seen.insert({at.page, at.row}).second) {
            file.Fail(where.Text() + ": long value chain " + (at.page == 0 ? "ends early" : "loops") + " at page " +
                      std::to_string(at.page) + " (" + std::to_string(out.size() - start) + " of " +
                      std::to_string(ref.length) + " bytes read)");
        }
        const std::string_view piece = LongValueRow(file, at, where, used);
        // Every piece must carry data: a chain of empty pieces could otherwise run through every
        // row of the file.
        if (piece.size() <= 4) file.Fail(where.Text() + ": long value piece at page " + std::to_string(at.page) + " holds no data");
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        // The first 4 bytes are the next pointer. The last piece is clipped: for 5000 bytes, a
        // first piece of 4076 leaves 924 to take.
        const std::size_t wanted = std::min<std::size_t>(piece.size() - 4, ref.length - (out.size() - start));
        out.append(piece.substr(4, wanted));
        at = RowPointer::FromStored(Get32(p));
    }
}

}  // namespace p2q::jet
