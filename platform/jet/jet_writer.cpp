/*
 * Builds a new Jet database in memory and writes it out in one step. The constructor lays down the
 * header, the global page map and the catalog table; AddTable reserves a table's definition page
 * and map rows, and AddRow encodes rows onto data pages. Definitions, catalog rows and usage maps
 * are completed in Save, because they depend on the final row counts and page lists. A table must
 * be added before its rows, and Save comes last and runs once. Impl holds the state these steps
 * share.
 */
#include "platform/jet/jet_writer.h"

#include <chrono>
#include <cstring>
#include <map>

#include "platform/error.h"
#include "platform/jet/jet_atomic_write.h"
#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/jet_format.h"
#include "platform/jet/jet_long_value_writer.h"
#include "platform/jet/jet_page_edit.h"
#include "platform/jet/jet_row_parts.h"
#include "platform/jet/jet_table_def.h"
#include "platform/jet/jet_text.h"
#include "platform/jet/jet_usage_map.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/text/text.h"

namespace p2q {

using namespace jet;

namespace {

// Goes into both the header page and the column entries, which should name the same order.
constexpr std::uint16_t kSortOrderChinese = 0x0804;
constexpr std::uint16_t kCodePage936 = 936;
constexpr std::uint32_t kColumnMagic = 0x0659;  // what Access writes into every column entry
constexpr std::size_t kMapRowSize = 1 + 4 * 16;  // a reference map reaching 16 bitmap pages
// Id of the catalog's "Tables" row; the table rows name it as their parent.
constexpr std::uint32_t kTablesContainerId = 0x0F000001;
constexpr std::int32_t kObjectTypeContainer = 3;

// Jet dates count days from 1899-12-30, and 25569 of them lie before 1970-01-01. Unix second 43200
// gives 25569.5, noon on that day. No time zone is applied, so the result is UTC.
double NowAsDate() {
    using namespace std::chrono;
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return 25569.0 + seconds / 86400.0;
}

// Page 0: the fixed signature, then the scrambled block with code page, sort order, creation
// date and the (empty) password, which is stored masked with the creation date.
std::string HeaderPage() {
    std::string page(kPageSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(page.data());
    p[1] = 0x01;
    std::memcpy(p + 4, "Standard Jet DB", 15);
    p[kHeaderVersionOffset] = kVersionJet4;
    static const unsigned char kFixed[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                           0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(p + kHeaderEncryptedStart, kFixed, sizeof kFixed);
    Put16(p + kHeaderCodePageOffset, kCodePage936);
    Put16(p + kHeaderSortOrderOffset, kSortOrderChinese);
    const double created = NowAsDate();
    std::memcpy(p + 0x72, &created, 8);
    // The mask is the whole-day part of the creation date stored just above, so both must come
    // from the same reading of the clock. It fills the 40 password bytes ten times over.
    const auto mask = static_cast<std::uint32_t>(static_cast<std::int64_t>(created));
    for (std::size_t i = 0; i < 40; i += 4) Put32(p + 0x42 + i, mask);
    static const unsigned char kKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    // Scrambles the block in place and so must follow the writes to it; a field set afterwards
    // would come out garbled when a reader unscrambles the page.
    Rc4(kKey, 4, p + kHeaderEncryptedStart, kHeaderEncryptedSize);
    return page;
}


// Decides where a new column's values live: in the row's variable entries or at a fixed offset.
// Binary counts as variable here, although EncodeFixed can also fill a fixed Binary column.
bool IsVariable(JetType type) {
    return type == JetType::Text || type == JetType::Memo || type == JetType::Ole || type == JetType::Binary;
}

}  // namespace

// The whole database as it grows in memory; nothing reaches the disk before Save.
struct JetWriter::Impl {
    struct Table {
        TableDef def;
        std::uint32_t flags = 0;
        bool system = false;
        // The table's data pages in the order they were appended; Save marks them in the owned
        // map.
        std::vector<std::uint32_t> pages;
        // The page that receives new rows. Zero means none yet, which is unambiguous because page
        // 0 is the header.
        std::uint32_t currentPage = 0;
    };

    // The order of appends fixes the page numbers: Jet expects the global map on page 1 and the
    // catalog's definition on page 2, right after the header.
    Impl() : file(JetFile::Blank(HeaderPage(), "new database")), longValues(file) {
        const std::uint32_t globalMap = file.AppendPage();
        InitDataPage(file.MutablePage(globalMap), globalMap, false);
        std::string map(kMapRowSize, '\0');  // inline map with no free page
        // Qualified because a plain AddRow would find the member function of the enclosing
        // JetWriter.
        jet::AddRow(file.MutablePage(globalMap), map, 0);
        // The column order must match the positional values in AddCatalogRows, which stop before
        // LvProp and so leave it null.
        JetTableShape catalog{"MSysObjects",
                             {{"Id", JetType::Long},
                              {"ParentId", JetType::Long},
                              {"Name", JetType::Text, 128},
                              {"Type", JetType::Integer},
                              {"DateCreate", JetType::DateTime},
                              {"DateUpdate", JetType::DateTime},
                              {"Flags", JetType::Long},
                              {"LvProp", JetType::Ole}}};
        Table& table = Add(catalog);
        table.system = true;
        table.flags = 0x80000002u;
    }

    Table& Add(const JetTableShape& shape) {
        if (shape.name.empty()) throw Error(ErrorKind::Invalid, "a table needs a name");
        if (shape.columns.empty()) throw Error(ErrorKind::Invalid, "table \"" + shape.name + "\" needs columns");
        // Names that differ just in case clash here, while Find looks a table up by its exact
        // spelling.
        for (const auto& [name, existing] : tables) {
            if (SameTextIgnoringCase(name, shape.name)) throw Error(ErrorKind::Invalid, "table \"" + shape.name + "\" exists already");
        }
        Table table;
        table.def.name = shape.name;
        // The page is reserved now and filled by WriteDefinition during Save, because data pages
        // and the catalog refer to the table by this number.
        table.def.tdefPage = file.AppendPage();
        // Runs through the MakeColumn calls as the next free fixed offset. Long, Text, Double and
        // Boolean in that order leave the Long at 0, the Double at 4 and the Boolean at 12, with
        // no fixed room for the Text.
        std::uint16_t fixedOffset = 0;
        for (const JetColumnShape& columnShape : shape.columns) {
            table.def.columns.push_back(MakeColumn(table.def, columnShape, fixedOffset));
        }
        table.def.maxColumnNumber = static_cast<std::uint16_t>(shape.columns.size());
        table.def.ownedMap = AddMapRow();
        table.def.freeMap = AddMapRow();
        // The map sorts by name, so the creation order is kept separately for the catalog and for
        // Save.
        order.push_back(shape.name);
        // References into a std::map stay valid when more tables are added, so callers may hold on
        // to the result.
        return tables.emplace(shape.name, std::move(table)).first->second;
    }

    // Expects def to hold the columns made so far: their count becomes the new column's number,
    // and their names are checked for duplicates ignoring case.
    JetColumn MakeColumn(TableDef& def, const JetColumnShape& shape, std::uint16_t& fixedOffset) {
        JetColumn column;
        column.name = shape.name;
        column.type = shape.type;
        column.number = static_cast<std::uint16_t>(def.columns.size());
        for (const JetColumn& other : def.columns) {
            if (SameTextIgnoringCase(other.name, shape.name)) {
                throw Error(ErrorKind::Invalid, "table \"" + def.name + "\": column \"" + shape.name + "\" appears twice");
            }
        }
        if (shape.name.empty()) throw Error(ErrorKind::Invalid, "table \"" + def.name + "\": a column needs a name");
        // Decimal has a known width but no case in EncodeFixed, so such a column could not be
        // filled.
        if (shape.type == JetType::Decimal || !IsKnownJetType(static_cast<std::uint8_t>(shape.type))) {
            throw Error(ErrorKind::Invalid, "table \"" + def.name + "\": columns of type " +
                                                std::string(JetTypeName(shape.type)) + " cannot be created");
        }
        column.fixed = !IsVariable(shape.type);
        // Read before the count goes up, so the first variable column gets 0. A fixed column
        // records how many variable columns precede it.
        column.varIndex = def.varColumnCount;
        if (column.fixed) {
            column.size = JetFixedWidth(shape.type);
            column.fixedOffset = fixedOffset;
            fixedOffset = static_cast<std::uint16_t>(fixedOffset + column.size);
        } else {
            ++def.varColumnCount;
            if (shape.type == JetType::Text) {
                if (shape.length == 0 || shape.length > 255) {
                    throw Error(ErrorKind::Invalid, "table \"" + def.name + "\": column \"" + shape.name +
                                                        "\" must hold 1 to 255 characters");
                }
                // The size is in bytes, two for each UTF-16 unit, so 255 characters need 510.
                column.size = static_cast<std::uint16_t>(shape.length * 2);
            } else if (shape.type == JetType::Binary) {
                // A longer Binary length is cut to 255, whereas Text refuses it.
                column.size = std::min<std::uint16_t>(shape.length, 255);
            }
        }
        column.compressedUnicode = shape.type == JetType::Text || shape.type == JetType::Memo;
        return column;
    }

    // Map rows of different tables share a page until one no longer fits, and then a new page
    // takes over.
    RowPointer AddMapRow() {
        const std::string map = EmptyReferenceMap(kMapRowSize);
        if (mapPage != 0) {
            if (auto slot = jet::AddRow(file.MutablePage(mapPage), map, 0)) return {mapPage, *slot};
        }
        mapPage = file.AppendPage();
        InitDataPage(file.MutablePage(mapPage), 0, false);
        // A 65-byte row fits an empty page, so the slot is used without a test.
        return {mapPage, *jet::AddRow(file.MutablePage(mapPage), map, 0)};
    }

    Table& Find(std::string_view name) {
        auto found = tables.find(std::string(name));
        if (found == tables.end()) throw Error(ErrorKind::NotFound, "no table \"" + std::string(name) + "\" to add rows to");
        return found->second;
    }

    // Fewer values than columns are accepted and the rest become null; more are refused.
    void Insert(Table& table, std::span<const JetValue> values) {
        if (values.size() > table.def.columns.size()) {
            throw Error(ErrorKind::Invalid, "table \"" + table.def.name + "\": a row of " + std::to_string(values.size()) +
                                                " values for " + std::to_string(table.def.columns.size()) + " columns");
        }
        // Encoding comes before the page is chosen, since it can fail and can also store long
        // values in the same file. A rejected row leaves the row count and page list as they were.
        const std::string row =
            JoinRow(EncodeNewRow(table.def.columns, table.def.varColumnCount, values, longValues, table.def.name));
        if (table.currentPage != 0) {
            // Just the latest page is tried, so space left on earlier pages is not used again.
            if (jet::AddRow(file.MutablePage(table.currentPage), row, 0)) {
                ++table.def.rowCount;
                return;
            }
        }
        table.currentPage = file.AppendPage();
        InitDataPage(file.MutablePage(table.currentPage), table.def.tdefPage, false);
        // The row fits an empty page because EncodeNewRow has refused anything above kMaxRowSize.
        jet::AddRow(file.MutablePage(table.currentPage), row, 0);
        table.pages.push_back(table.currentPage);
        ++table.def.rowCount;
    }

    // Inserts through the normal row path, so it must run before the definitions are written: it
    // raises the catalog's own row count and may add pages to it. The catalog is in the creation
    // order too and therefore lists itself.
    void AddCatalogRows() {
        Table& catalog = tables.at("MSysObjects");
        const double now = NowAsDate();
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string, std::int32_t, std::uint32_t>> rows;
        rows.emplace_back(kTablesContainerId, kTablesContainerId, "Tables", kObjectTypeContainer, 0x80000000u);
        for (const std::string& name : order) {
            const Table& table = tables.at(name);
            rows.emplace_back(table.def.tdefPage, kTablesContainerId, name, kObjectTypeTable, table.flags);
        }
        for (const auto& [id, parent, name, type, flags] : rows) {
            // The casts keep the 32 bits but bring them into the signed range of a Long column:
            // flags of 0x80000000 become -2147483648, which IntegerOf accepts. Without them the
            // value would be refused as too large.
            const JetValue values[] = {JetInteger(static_cast<std::int32_t>(id)), JetInteger(static_cast<std::int32_t>(parent)),
                                       JetText(name), JetInteger(type), JetNumber(now), JetNumber(now),
                                       JetInteger(static_cast<std::int32_t>(flags))};
            Insert(catalog, values);
        }
    }

    // Builds the definition as a string in stored order: the fixed part, one entry per column,
    // then the names in the same column order. No index is written, so the column entries follow
    // the fixed part directly.
    void WriteDefinition(const Table& table) {
        std::string data(kTdefRealIndexStart, '\0');
        auto* p = reinterpret_cast<unsigned char*>(data.data());
        p[0] = kPageTableDef;
        p[1] = 0x01;
        Put32(p + 12, kColumnMagic);
        Put32(p + kTdefRowCountOffset, table.def.rowCount);
        p[24] = 0x01;
        p[kTdefTableTypeOffset] = table.system ? kTableTypeSystem : kTableTypeUser;
        Put16(p + kTdefMaxColumnsOffset, table.def.maxColumnNumber);
        Put16(p + kTdefVarColumnsOffset, table.def.varColumnCount);
        Put16(p + kTdefColumnsOffset, static_cast<std::uint32_t>(table.def.columns.size()));
        Put32(p + kTdefOwnedMapOffset, table.def.ownedMap.Stored());
        Put32(p + kTdefFreeMapOffset, table.def.freeMap.Stored());
        for (const JetColumn& column : table.def.columns) {
            unsigned char entry[kColumnEntrySize] = {};
            entry[kColumnTypeOffset] = static_cast<unsigned char>(column.type);
            Put32(entry + 1, kColumnMagic);
            Put16(entry + kColumnNumberOffset, column.number);
            Put16(entry + kColumnVarIndexOffset, column.varIndex);
            Put16(entry + kColumnRowIndexOffset, column.number);
            Put16(entry + kColumnMiscOffset, kSortOrderChinese);
            entry[kColumnFlagsOffset] = static_cast<unsigned char>((column.fixed ? kColumnFlagFixed : 0) | kColumnFlagNullable);
            entry[kColumnMiscFlagsOffset] = column.compressedUnicode ? kColumnMiscFlagCompressed : 0;
            Put16(entry + kColumnFixedOffsetOffset, column.fixedOffset);
            // A Boolean is declared with size 1 although its value takes no bytes in the row.
            Put16(entry + kColumnSizeOffset, column.type == JetType::Boolean ? 1 : column.size);
            data.append(reinterpret_cast<const char*>(entry), kColumnEntrySize);
        }
        for (const JetColumn& column : table.def.columns) {
            // Names are stored uncompressed behind a two-byte length, low byte first, that counts
            // bytes rather than characters: "Id" has length 4.
            const std::string name = StoredFromCp936(column.name, false);
            data += static_cast<char>(name.size() & 0xFF);
            data += static_cast<char>(name.size() >> 8);
            data += name;
        }
        data += "\xFF\xFF";
        if (data.size() > kPageSize) {
            throw Error(ErrorKind::Invalid, "table \"" + table.def.name + "\": too many columns for one definition page");
        }
        // Appending may have moved the string's storage, so the pointer is taken again. The free
        // space and the length are filled in now because both depend on the finished size; a
        // definition of 1000 bytes leaves kPageSize - 1000 free.
        p = reinterpret_cast<unsigned char*>(data.data());
        Put16(p + 2, static_cast<std::uint32_t>(kPageSize - data.size()));
        Put32(p + kTdefLengthOffset, static_cast<std::uint32_t>(data.size()));
        unsigned char* page = file.MutablePage(table.def.tdefPage);
        std::memset(page, 0, kPageSize);
        std::memcpy(page, data.data(), data.size());
    }

    void Save(const std::filesystem::path& path) {
        if (saved) throw Error(ErrorKind::Invalid, "a database is saved once");
        // Set before the work starts, so a Save that fails cannot be repeated. A second run would
        // insert the catalog rows twice.
        saved = true;
        AddCatalogRows();
        for (const std::string& name : order) {
            const Table& table = tables.at(name);
            WriteDefinition(table);
            // Marking pages may append bitmap pages to the file, so the bytes for the disk are
            // taken after this loop.
            for (std::uint32_t page : table.pages) AddToUsageMap(file, table.def.ownedMap, page, "table \"" + name + "\"");
            // The last data page is the one offered as having free space. A table without rows
            // leaves both of its maps empty.
            if (table.currentPage != 0) AddToUsageMap(file, table.def.freeMap, table.currentPage, "table \"" + name + "\"");
        }
        WriteFileAtomically(path, file.EncodedBytes(), false);
    }

    JetFile file;
    // Built with a reference to the file above, so it must stay declared after it: members are
    // initialised in order of declaration.
    LongValueWriter longValues;
    std::map<std::string, Table> tables;
    std::vector<std::string> order;
    // The page that takes new map rows; zero until AddMapRow appends the first one.
    std::uint32_t mapPage = 0;
    bool saved = false;
};

JetWriter::JetWriter() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
JetWriter::~JetWriter() = default;

void JetWriter::AddTable(const JetTableShape& shape) {
    if (impl_->saved) throw Error(ErrorKind::Invalid, "the database is saved already");
    impl_->Add(shape);
}

// The row is encoded before the call returns, so texts behind the values need not live longer than
// that.
void JetWriter::AddRow(std::string_view table, std::span<const JetValue> values) {
    impl_->Insert(impl_->Find(table), values);
}

void JetWriter::Save(const std::filesystem::path& path) { impl_->Save(path); }

}  // namespace p2q
