#pragma once
// The inside of ParadoxTable, shared by its reading half (px_table.cpp) and its writing half
// (px_table_edit.cpp).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/paradox/px_data_file.h"
#include "platform/paradox/px_locate_index.h"
#include "platform/paradox/px_memo_field.h"
#include "platform/paradox/px_memo_file.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_value_codec.h"
#include "platform/text/text_map.h"

namespace p2q {

struct ParadoxTable::Impl {
    enum class State { Browse, Edit, Insert };

    std::string db_file;  // system paths
    std::string mb_file;
    std::unique_ptr<px::DataFile> data;
    std::unique_ptr<px::MemoFile> memo;
    bool double_byte = false;
    bool held = false;  // writes stay in memory until Save

    // The cursor: the current record, its number (0 until counted) and whether Next ran past the end.
    px::RecordRef at;
    std::size_t recno = 0;
    bool eof = true;

    State state = State::Browse;
    bool appending = false;
    bool modified = false;
    std::string buffer;                                   // the record being edited
    std::vector<std::optional<std::string>> blob_values;  // new memo and blob values, by field
    std::vector<std::unique_ptr<px::LocateIndex>> indexes;  // by field, built on first Locate
    // The field indexes found by name so far (-1 for none): the routes name their fields on every
    // row, and a search compares the names of every field, letter case ignored where none matches.
    mutable TextMap<int> found_fields;
    // The last names asked for, by where their text lies: the routes ask with the same few strings
    // again and again, and most asks are answered here without hashing the name.
    struct RecentField {
        const char* at = nullptr;
        std::string name;
        int index = -1;
    };
    mutable std::array<RecentField, 64> recent_fields;  // by a hash of the address

    // Reads both files anew (after a failed write, so that memory matches the disk again).
    void Load();
    const px::TableHeader& Header() const { return data->Header(); }
    // The field at `index`; fails with Error(NotFound) when there is none.
    const ParadoxField& Field(int index) const {
        const std::vector<ParadoxField>& fields = Header().fields;
        if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) NoField(index);
        return fields[static_cast<std::size_t>(index)];
    }
    [[noreturn]] void NoField(int index) const;
    // Fails with Error(Refused) unless a record is being edited and the field can be written.
    void CheckAssignable(const ParadoxField& field) const {
        if (state == State::Browse || !px::IsWritableType(field.type)) RefuseAssignment(field);
    }
    [[noreturn]] void RefuseAssignment(const ParadoxField& field) const;
    // The index of the field named `name` (exactly, else letter case ignored); -1 when none.
    int FindIndex(std::string_view name) const;
    // The same; fails with Error(NotFound) naming the table and the field.
    int FieldIndex(std::string_view name) const;
    bool HasRecord() const { return data->RecordCount() > 0; }
    const unsigned char* CurrentRecord() const { return HasRecord() ? data->Record(at) : nullptr; }
    // The bytes a field shows: the record being edited, else the current record; null when none.
    const unsigned char* ShownRecord() const {
        if (state != State::Browse) return reinterpret_cast<const unsigned char*>(buffer.data());
        return CurrentRecord();
    }
    // "字段 "x", 第 n 条记录" for messages.
    std::string Where(int field) const;
    std::size_t CountRecNo() const;

    void MoveFirst();
    // Posts a record that has changes, drops one that has none.
    void CheckBrowseMode();
    void CheckWritable() const;
    void StartEdit(State state, bool append);
    // Stores the record being edited; after a failed write reads the files again and rethrows.
    void PostPending();
    // Memo values go into the .MB and their pointers into the buffer; returns the values replaced.
    std::vector<px::BlobRef> StoreBlobs(const unsigned char* old_record);
    void PostNew();
    void PostChanged();
    void SetText(int field, std::string_view text);
    void ApplyMoves(const std::vector<px::RecordMove>& moves);
};

}  // namespace p2q
