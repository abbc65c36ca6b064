#pragma once
// A Paradox table with a cursor, as the legacy route uses a table component:
//
//     ParadoxTable t = ParadoxTable::Open(folder, "定额库");   // 定额库.DB (+ .MB), any letter case
//     if (t.Locate("定额编号", code)) unit = t.Text("单位");    // exact; first record in table order
//     for (t.First(); !t.Eof(); t.Next()) …
//     t.Append(); t.SetText("名称", name); t.Post();          // stored at once
//     t.Next(); t.Insert(); …; t.Post();                      // in front of the current record
//
// Values go in and out as the texts the component shows (px_value_codec.h): every text is a
// system text, code page 936. A table in another code page is read and written as its bytes,
// unconverted, which is what the database engine with a Chinese locale shows; only in code page
// 936 tables does cutting a long text respect two-byte characters.
//
// Cursor: Next on the last record sets Eof and stays on it (RecNo stays too); Insert at Eof or on
// an empty table appends. Moving or locating while a record is being edited posts it when a field
// was set, else drops it. Closing (destruction) drops an unposted record.
//
// Locate builds an index of the field on first use (one pass over the table); later searches are
// hash lookups, and the table's own writes keep the index current. Another object writing the
// same file is not seen: open a table once for writing.
//
// One thread at a time uses an object, its reading calls too (they keep the indexes and fields they
// found).
//
// Keyed tables (with a .PX) are read in their record order; every write is refused, since the
// engine does not maintain the primary index.
//
// Errors are p2q::Error, message in Chinese with English detail, naming file, field and record:
// Io (a file cannot be read or written), Format (a damaged file), NotFound (no such table or
// field), Invalid (a text that the field's type cannot take), Refused (a write the table cannot
// take: keyed table, read-only field, not in edit mode, table full).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paradox/px_types.h"

namespace p2q {

class ParadoxTable {
public:
    // Opens `table` ("001清单" or "001清单.DB") in `folder` (system texts). Fails with
    // Error(NotFound) when the .DB is missing, Error(Format) when it is damaged or its .MB is
    // missing though it has memo fields.
    static ParadoxTable Open(std::string_view folder, std::string_view table);

    ParadoxTable(ParadoxTable&&) noexcept;
    ParadoxTable& operator=(ParadoxTable&&) noexcept;
    ~ParadoxTable();

    // The .DB file's system path.
    const std::string& FileName() const;
    const std::vector<ParadoxField>& Fields() const;
    // Index of the field named `name`, letter case ignored; -1 when there is none.
    int FindField(std::string_view name) const;
    ParadoxTableOptions Options() const;
    bool Keyed() const;

    void First();
    void Next();
    bool Eof() const;
    // 1 for the first record; 0 when the table is empty.
    std::size_t RecNo() const;
    std::size_t RecordCount() const;
    // Moves to the first record, in table order, whose field shows exactly `text`; false (cursor
    // unchanged) when there is none. Fails with Error(NotFound) for an unknown field and
    // Error(Refused) for a memo or blob field.
    bool Locate(std::string_view field, std::string_view text);

    // A new empty record behind the last one, in front of the current one; Edit the current one.
    void Append();
    void Insert();
    void Edit();
    // Stores the record being edited (nothing when none is); Cancel drops it.
    void Post();
    void Cancel();
    bool Editing() const;

    // Holds every later write of this object in memory until Save(): the files stay as they were
    // until then, and stay so when the object goes without Save(). For a table that a run builds
    // and keeps only when the run succeeds: a post then costs no write. Another object opened on
    // the same files meanwhile reads them as they were.
    void HoldWrites();
    // Writes a table whose writes are held: its .MB and then its .DB whole, each into a copy beside
    // it renamed over it (posting a record being edited first). Once it returns, both files hold
    // the table as this object has it; a failure in between may leave the pair mismatched. Fails
    // with Error(Io) naming the file; does nothing when writes are not held. `turn`, when given, is
    // called between pieces of a few megabytes; what it throws ends the save and goes on.
    void Save(const std::function<void()>& turn = {});

    // The field's text in the current record (or the record being edited); "" for NULL.
    std::string Text(std::string_view field) const;
    bool IsNull(std::string_view field) const;
    // Assigns the field of the record being edited from its text ("" makes it NULL).
    void SetText(std::string_view field, std::string_view text);

    // The same by field index (0 .. Fields().size() - 1), for loops over every field.
    std::string Text(int field) const;
    bool IsNull(int field) const;
    void SetText(int field, std::string_view text);
    // Assigns the field of the record being edited the value of `source`'s field in its current
    // record: the stored value itself when both fields have the same type and size, else through
    // its text. Fails like SetText.
    void SetFrom(int field, const ParadoxTable& source, int source_field);
    // The stored bytes of a field that is no memo or blob field, in the record being edited or
    // else the current record (zeros when there is none); and such bytes given to the record being
    // edited: a value handed on within the table as it is stored, without its text. Fail with
    // Error(Refused) for a memo or blob field, Error(Invalid) for bytes of another size, and like
    // SetText.
    std::string StoredBytes(int field) const;
    void SetStoredBytes(int field, std::string_view bytes);
    // The stored bytes that SetText gives a field `field` of a table of code page `codePage`, and
    // the text of stored bytes as Text gives it, without a table: false (`bytes` and `text`
    // unchanged) when the field cannot take the text or has no stored bytes of its own, or
    // `stored` is of another size. For work on another thread than the table's own.
    static bool StoredBytesFor(const ParadoxField& field, std::uint16_t codePage, std::string_view text,
                               std::string& bytes);
    static bool TextOfStored(const ParadoxField& field, std::string_view stored, std::string& text);
    // The stored bytes of field `to` for the value that `stored` holds in field `from`, as its text
    // gives them (TextOfStored, then StoredBytesFor): a number of the same type that comes back
    // from its text as itself is taken as it is, without its text.
    static bool StoredBytesThroughText(const ParadoxField& from, std::string_view stored, const ParadoxField& to,
                                       std::uint16_t codePage, std::string& bytes);

private:
    struct Impl;
    explicit ParadoxTable(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace p2q
