#pragma once
// The header of a .DB file: its counts, block layout and field list, read with every bound checked,
// and written back when the counts change or a table is created.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paradox/px_types.h"

namespace p2q::px {

struct TableHeader {
    std::string raw;  // the header's bytes, kept so that fields we do not interpret are written back as read
    std::uint16_t record_size = 0;
    std::uint16_t header_size = 0;
    std::uint8_t file_type = 0;
    std::uint8_t version = 0;
    std::size_t block_size = 0;  // bytes
    std::uint32_t record_count = 0;
    std::uint16_t blocks_in_use = 0;
    std::uint16_t file_blocks = 0;
    std::uint16_t first_block = 0;
    std::uint16_t last_block = 0;
    std::uint16_t key_fields = 0;
    std::uint16_t code_page = 0;  // 0 for level 3 tables, which do not record one
    std::uint8_t sort_order = 0;
    std::string sort_order_name;
    std::uint32_t next_autoinc = 0;
    std::vector<ParadoxField> fields;
    std::vector<std::uint16_t> offsets;  // each field's offset in a record

    bool Keyed() const { return file_type == kKeyedType; }
    // Records that fit in one data block.
    std::size_t RecordsPerBlock() const { return (block_size - 6) / record_size; }
    ParadoxTableOptions Options() const;

    static constexpr std::uint8_t kKeyedType = 0;
};

// Reads and checks the header at the start of `bytes` (the whole file or at least its header).
// Fails with Error(Format) naming `file` and what does not fit: a size or count outside the
// file, field sizes that do not add up to the record size, an unknown version, an encrypted table.
TableHeader ParseHeader(std::string_view bytes, const std::string& file);

// Writes the counts, block numbers and the next autoincrement value into `header.raw`, and counts
// the change as the engine does.
void StoreCounts(TableHeader& header);

// The header of a new, empty, unkeyed table: the layout and the constant fields that tables written
// by the database engine carry. `file_name` is the .DB file's name as the header records it.
// Fails with Error(Invalid) for a field list that cannot make a table.
std::string BuildHeader(const std::vector<ParadoxField>& fields, const ParadoxTableOptions& options,
                        std::string_view file_name);

// The fixed width of a field type (0 for the sized types A, M, B, F, O, G, Y).
std::uint16_t FixedFieldSize(ParadoxType type);

}  // namespace p2q::px
