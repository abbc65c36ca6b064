#include "platform/jet/jet_update.h"

#include <map>
#include <vector>

#include "platform/error.h"
#include "platform/fs/growing_array.h"
#include "platform/jet/jet_atomic_write.h"
#include "platform/jet/jet_catalog.h"
#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/jet_format.h"
#include "platform/jet/jet_long_value_writer.h"
#include "platform/jet/jet_page_edit.h"
#include "platform/jet/jet_row_decoder.h"
#include "platform/jet/jet_row_parts.h"
#include "platform/jet/jet_table_def.h"
#include "platform/jet/jet_table_scan.h"
#include "platform/jet/jet_text.h"
#include "platform/jet/jet_usage_map.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/text/text.h"
#include "platform/text/text_store.h"

namespace p2q {

using namespace jet;

namespace {

struct TableState;

// One recorded change; its value (a text column's as the column stores it) lies in the batch's
// store of values. A large batch (a column of every row) is held compactly.
struct Change {
    TableState* table = nullptr;
    JetRowLocation location;
    std::size_t column = 0;
    TextStore::Ref value;
};

struct TableState {
    TableDef def;
    std::vector<std::uint32_t> pages;  // data pages, read when the first row has to move
    bool pagesRead = false;
    std::size_t cursor = 0;            // where the search for a page with room goes on
};

std::string PointerBytes(RowPointer target) {
    std::string bytes(4, '\0');
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    p[0] = static_cast<unsigned char>(target.row);
    p[1] = static_cast<unsigned char>(target.page);
    p[2] = static_cast<unsigned char>(target.page >> 8);
    p[3] = static_cast<unsigned char>(target.page >> 16);
    return bytes;
}

// The row with every column of the table present, nulls where it had none.
RowParts FullRow(const JetFile& file, const TableDef& def, std::string_view stored, const RowWhere& where) {
    std::vector<Field> fields;
    CrackRow(file, def, stored, fields, where);
    RowParts parts;
    parts.hasVarTable = def.varColumnCount > 0;
    std::size_t count = def.maxColumnNumber, fixedSize = 0, varCount = def.varColumnCount;
    for (const JetColumn& column : def.columns) {
        count = std::max<std::size_t>(count, column.number + 1u);
        if (column.fixed) fixedSize = std::max<std::size_t>(fixedSize, column.fixedOffset + column.size);
        if (!column.fixed) varCount = std::max<std::size_t>(varCount, column.varIndex + 1u);
    }
    parts.columnCount = static_cast<std::uint16_t>(count);
    parts.fixed.assign(fixedSize, '\0');
    parts.var.resize(varCount);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const JetColumn& column = def.columns[i];
        parts.SetNotNull(column.number, !fields[i].null);
        if (fields[i].null) continue;
        if (column.fixed) {
            parts.fixed.replace(column.fixedOffset, fields[i].bytes.size(), fields[i].bytes);
        } else {
            parts.var[column.varIndex] = std::string(fields[i].bytes);
        }
    }
    return parts;
}

std::uint16_t SlotFlags(const JetFile& file, RowPointer at) {
    return Get16(file.Page(at.page) + kDataSlotsOffset + 2u * at.row) & ~kSlotOffsetMask & 0xFFFF;
}

}  // namespace

struct JetUpdateBatch::Impl {
    explicit Impl(JetFile read) : file(std::move(read)), longValues(file) {
        for (CatalogEntry& entry : ReadCatalog(file)) {
            if (entry.IsUserTable()) catalog.push_back(std::move(entry));
        }
    }

    TableState& Table(std::string_view name) {
        const CatalogEntry* found = nullptr;
        for (const CatalogEntry& entry : catalog) {
            if (entry.name == name) found = &entry;
        }
        for (const CatalogEntry& entry : catalog) {
            if (!found && SameTextIgnoringCase(entry.name, name)) found = &entry;
        }
        if (!found) throw Error(ErrorKind::NotFound, file.DisplayName() + ": no table \"" + std::string(name) + "\"");
        auto it = tables.find(found->name);
        if (it == tables.end()) {
            TableState state;
            state.def = ReadTableDef(file, found->tdefPage, found->name);
            it = tables.emplace(found->name, std::move(state)).first;
        }
        return it->second;
    }

    std::size_t CheckedColumn(const TableDef& def, std::string_view name) {
        std::size_t index = def.columns.size();
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            if (def.columns[i].name == name || (index == def.columns.size() && SameTextIgnoringCase(def.columns[i].name, name))) {
                index = i;
            }
        }
        const auto where = [&] { return file.DisplayName() + ": table \"" + def.name + "\" column \"" + std::string(name) + "\""; };
        if (index == def.columns.size()) throw Error(ErrorKind::NotFound, where() + " does not exist");
        const JetColumn& column = def.columns[index];
        if (column.type != JetType::Text && column.type != JetType::Memo) {
            throw Error(ErrorKind::Refused, where() + " is of type " + std::string(JetTypeName(column.type)) +
                                                "; only Text and Memo columns can be updated");
        }
        if (column.indexed) throw Error(ErrorKind::Refused, where() + " is covered by an index and cannot be updated");
        return index;
    }

    // The value as the change keeps it: a text column's as the column stores it (which checks that
    // it fits), a memo's as given.
    TextStore::Ref Kept(const TableDef& def, const JetColumn& column, const std::optional<std::string_view>& value) {
        if (!value || column.type != JetType::Text) return values.Add(value);
        try {
            return values.Add(EncodeText(column, *value, def.name));
        } catch (const Error& error) {
            throw Error(error.kind(), file.DisplayName() + ": " + error.what());  // the file, then the table
        }
    }

    // The home slot's row, or where its pointer leads.
    RowPointer DataLocation(const TableDef& def, const JetRowLocation& home) {
        auto missing = [&](const std::string& what) -> Error {
            return Error(ErrorKind::NotFound, file.DisplayName() + ": table \"" + def.name + "\" has no row at page " +
                                                  std::to_string(home.page) + " row " + std::to_string(home.slot) + " (" + what + ")");
        };
        if (home.page >= file.PageCount()) throw missing("beyond the end of the file");
        DataPage page(file, home.page);
        if (page.Owner() != def.tdefPage || page.IsLongValuePage()) throw missing("the page belongs to another table");
        if (home.slot >= page.RowCount()) throw missing("no such slot");
        const Slot slot = page.At(home.slot);
        if (slot.kind == SlotKind::Deleted) throw missing("the row is deleted");
        if (slot.kind != SlotKind::Pointer) return {home.page, home.slot};
        const RowPointer target = page.PointerTarget(slot);
        DataPage targetPage(file, target.page);
        if (targetPage.Owner() != def.tdefPage) page.Fail("row " + std::to_string(home.slot) + " points into another table");
        const Slot moved = targetPage.At(target.row);
        if (moved.kind == SlotKind::Deleted || moved.kind == SlotKind::Pointer) {
            page.Fail("row " + std::to_string(home.slot) + " points at a row that is not there");
        }
        return target;
    }

    // The row at `at` with `column` set to `value` (for a text column, as the column stores it).
    void NewRow(const TableDef& def, RowPointer at, const JetColumn& column, const std::optional<std::string_view>& value,
                std::string& row) {
        DataPage page(file, at.page);
        const RowWhere where{&def.name, at.page, at.row, &column.name};
        const std::string_view stored = page.RowBytes(page.At(at.row));
        if (value && column.type == JetType::Text && def.varColumnCount > 0 &&
            ReplaceVarColumn(file, stored, column.number, column.varIndex, *value, where, row)) {
            return;
        }
        RowParts parts = SplitRow(file, stored, def.varColumnCount > 0, where);
        if (column.number >= parts.columnCount || column.varIndex >= parts.var.size()) {
            // Access leaves trailing null columns out of a row; the new value needs them all.
            parts = FullRow(file, def, stored, where);
        }
        std::string& field = parts.var[column.varIndex];
        if (column.type == JetType::Memo && parts.NotNull(column.number)) DeleteLongValue(file, field);
        parts.SetNotNull(column.number, value.has_value());
        field.clear();
        if (value && column.type == JetType::Text) {
            field = *value;
        } else if (value) {
            const std::string data = StoredFromCp936(*value, column.compressedUnicode);
            const std::size_t inlineSize = JoinRow(parts).size() + kLongValueHeaderSize + data.size();
            field = longValues.Store(data, data.size() <= kInlineLongValueLimit && inlineSize <= kMaxRowSize);
        }
        row = JoinRow(parts);
    }

    // A page of the table with room for `row` besides `avoid`, or a new page in the table's map.
    RowPointer PlaceMovedRow(TableState& table, const std::string& row, std::uint32_t avoid) {
        if (!table.pagesRead) {
            table.pages = TableDataPages(file, table.def);
            table.pagesRead = true;
        }
        for (std::size_t tried = 0; tried < table.pages.size(); ++tried) {
            const std::size_t index = (table.cursor + tried) % table.pages.size();
            const std::uint32_t number = table.pages[index];
            if (number == avoid || Gap(number) < row.size() + 2 || !Ordered(number)) continue;
            if (auto slot = AddRow(Edit(number), row, kSlotMovedHereFlag)) {
                table.cursor = index;
                return {number, *slot};
            }
        }
        const std::uint32_t number = file.AppendPage();
        InitDataPage(Edit(number), table.def.tdefPage, false);
        const auto slot = AddRow(Edit(number), row, kSlotMovedHereFlag);
        if (!slot) file.Fail("table \"" + table.def.name + "\": a row of " + std::to_string(row.size()) + " bytes fits no page");
        AddToUsageMap(file, table.def.ownedMap, number, "table \"" + table.def.name + "\"");
        table.pages.push_back(number);
        table.cursor = table.pages.size() - 1;
        return {number, *slot};
    }

    // The free space of a page, kept by page number: the search for room for a moved row passes
    // over many full pages, and reading their headers costs more than the rest of the search.
    std::size_t Gap(std::uint32_t page) {
        if (page >= gaps.size()) gaps.resize(std::max<std::size_t>(page + 1, file.PageCount()), kGapUnknown);
        if (gaps[page] == kGapUnknown) gaps[page] = static_cast<std::uint16_t>(PageGap(file.Page(page)));
        return gaps[page];
    }

    // A page to change; its free space is read again when next asked for.
    unsigned char* Edit(std::uint32_t page) {
        unsigned char* bytes = file.MutablePage(page);
        if (page < gaps.size()) gaps[page] = kGapUnknown;
        return bytes;
    }

    // Whether the rows of `page` lie as Jet lays them out. Each page is walked once: the changes
    // made here keep that order.
    bool Ordered(std::uint32_t page) {
        if (page >= ordered.size()) ordered.resize(std::max<std::size_t>(page + 1, file.PageCount()), false);
        if (!ordered[page]) ordered[page] = RowsInOrder(file.Page(page));
        return ordered[page];
    }

    // Pages whose rows are not laid out as Jet lays them out are not changed.
    void CheckOrdered(const TableDef& def, std::uint32_t page) {
        if (!Ordered(page)) {
            file.Fail("table \"" + def.name + "\" page " + std::to_string(page) +
                      ": its rows are out of order, so it cannot be changed safely");
        }
    }

    void Apply(const Change& change) {
        TableState& table = *change.table;
        const JetColumn& column = table.def.columns[change.column];
        const RowPointer at = DataLocation(table.def, change.location);
        CheckOrdered(table.def, change.location.page);
        CheckOrdered(table.def, at.page);
        std::string& row = rowScratch;
        NewRow(table.def, at, column, values.Get(change.value), row);
        if (row.size() > kMaxRowSize) {
            throw Error(ErrorKind::Refused, file.DisplayName() + ": table \"" + table.def.name + "\": the row at page " +
                                                std::to_string(change.location.page) + " row " +
                                                std::to_string(change.location.slot) + " would not fit any page");
        }
        if (ReplaceOrderedRow(Edit(at.page), at.row, row, SlotFlags(file, at))) return;
        const RowPointer moved = PlaceMovedRow(table, row, at.page);
        const bool wasHome = at.page == change.location.page && at.row == change.location.slot;
        const bool released = wasHome || ReplaceOrderedRow(Edit(at.page), at.row, {}, kSlotDeletedFlags);
        if (!released || !ReplaceOrderedRow(Edit(change.location.page), change.location.slot, PointerBytes(moved),
                                     kSlotPointerFlag)) {
            file.Fail("table \"" + table.def.name + "\" page " + std::to_string(change.location.page) +
                      ": the moved row's old place cannot be changed");
        }
    }

    JetFile file;
    LongValueWriter longValues;
    std::vector<CatalogEntry> catalog;
    std::map<std::string, TableState> tables;
    GrowingArray<Change> changes;
    TextStore values;  // the values of the changes
    std::vector<bool> ordered;  // by page number: walked and found in order
    static constexpr std::uint16_t kGapUnknown = 0xFFFF;
    std::vector<std::uint16_t> gaps;  // by page number: free space, or kGapUnknown
    std::string rowScratch;     // the row being written, kept for its capacity
    // The table and column of the last change recorded, which the next one most often names again.
    std::string lastTable, lastColumn;
    TableState* lastState = nullptr;
    std::size_t lastIndex = 0;
    bool committed = false;
};

JetUpdateBatch::JetUpdateBatch(const std::filesystem::path& path)
    : impl_(std::make_unique<Impl>(JetFile::Open(path))) {}
JetUpdateBatch::JetUpdateBatch(JetFile file) : impl_(std::make_unique<Impl>(std::move(file))) {}
JetUpdateBatch::~JetUpdateBatch() = default;

void JetUpdateBatch::Set(std::string_view table, const JetRowLocation& location, std::string_view column,
                         std::optional<std::string_view> value) {
    if (impl_->committed) throw Error(ErrorKind::Invalid, impl_->file.DisplayName() + ": the update batch was committed already");
    Impl& impl = *impl_;
    if (!impl.lastState || impl.lastTable != table || impl.lastColumn != column) {
        impl.lastState = nullptr;
        TableState& state = impl.Table(table);
        impl.lastIndex = impl.CheckedColumn(state.def, column);
        impl.lastState = &state;
        impl.lastTable = table;
        impl.lastColumn = column;
    }
    TableState& state = *impl.lastState;
    impl.changes.push_back(Change{&state, location, impl.lastIndex, impl.Kept(state.def, state.def.columns[impl.lastIndex], value)});
}

std::size_t JetUpdateBatch::Size() const { return impl_->changes.size(); }

void JetUpdateBatch::Reserve(std::size_t changes) { impl_->changes.reserve(changes); }

void JetUpdateBatch::Commit(const std::function<void()>& pump) { Stage(impl_->file.Path(), pump).Commit(); }

jet::StagedReplacement JetUpdateBatch::Stage(const std::filesystem::path& replacing, const std::function<void()>& pump) {
    if (impl_->committed) throw Error(ErrorKind::Invalid, impl_->file.DisplayName() + ": the update batch was committed already");
    impl_->committed = true;
    std::size_t applied = 0;
    for (const Change& change : impl_->changes) {
        impl_->Apply(change);
        if (pump && ++applied % 4096 == 0) pump();
    }
    impl_->changes.Release();  // not held while the file is written
    impl_->values.Release();
    std::string scratch;
    return StageReplacement(replacing, impl_->file.BytesToWrite(scratch), true, pump);
}

}  // namespace p2q
