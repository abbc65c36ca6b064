#include "source/mirror_vtab.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "source/mirror_schema.h"

namespace p2q {

// The tables the module can make, by their names as SQLite hands them over (UTF-8).
struct MirrorTableRegistry {
    std::map<std::string, SourceRows*, std::less<>> tables;
    // The face's pump run through the mirror inside a callback: what the face's pump throws (a
    // stop) is kept by the mirror and thrown again to the statement's caller once SQLite has
    // returned, instead of failing the statement with its text.
    std::function<void()> pump;
    // Set while a statement that compares the tables' columns only with bound values and literals
    // is prepared (MirrorVirtualTables::PrepareWithExactLookups).
    bool exactLookups = false;
};

namespace {

// Thrown by the registry's pump when the face's pump threw; a callback answers SQLITE_INTERRUPT.
struct PumpInterrupted {};

// How a cursor walks its table (idxNum); idxStr says over which columns.
enum Plan : int {
    kWholeTable = 0,  // every row in row order
    kLookUp = 1,         // "c,c,...": the rows whose columns equal the values given, in row order
    kOrdered = 2,        // "c:a,c:d,...": every row in the order of the columns (-1: the row number)
    kLookUpOrdered = 3,  // "c,c,...|c:a,c:d,...": the rows of a lookup in the order of the columns
    kExactLookUp = 4,         // kLookUp giving exactly the rows on which the conditions hold
    kExactLookUpOrdered = 5,  // kLookUpOrdered likewise
};

// What a cursor's filter reads from its idxStr: the columns of a lookup and the order's keys.
struct FilterPlan {
    int idxNum = 0;
    std::string idxStr;
    std::vector<int> lookUpColumns;
    std::vector<SourceRows::OrderKey> order;
};

struct RowsTable {
    sqlite3_vtab base{};
    SourceRows* rows = nullptr;
    const MirrorTableRegistry* registry = nullptr;
    const std::function<void()>* pump = nullptr;
    // The plans of the statements that read the table, read once each: a statement run for every
    // group filters thousands of times with the same idxStr. A connection runs one statement at a
    // time, and a filter finishes with its plan before the next one begins.
    std::vector<FilterPlan> plans;
};

struct RowsCursor {
    sqlite3_vtab_cursor base{};
    SourceRows* rows = nullptr;
    bool reading = false;               // counted among the rows' readers
    bool listed = false;                // walking `list` rather than every row
    std::vector<std::uint32_t> list{};  // the rows to give, in order
    std::size_t position = 0;
    std::size_t count = 0;

    std::size_t Row() const { return listed ? list[position] : position; }
};

// The items of an idxStr: "c,c,..." or "c:a,c:d,...", as (column, descending).
std::vector<std::pair<int, bool>> ItemsOf(std::string_view all) {
    std::vector<std::pair<int, bool>> items;
    std::size_t at = 0;
    while (at < all.size()) {
        int column = 0;
        const auto [end, error] = std::from_chars(all.data() + at, all.data() + all.size(), column);
        if (error != std::errc()) break;
        at = static_cast<std::size_t>(end - all.data());
        bool descending = false;
        if (all.substr(at, 2) == ":d" || all.substr(at, 2) == ":a") {
            descending = all[at + 1] == 'd';
            at += 2;
        }
        items.emplace_back(column, descending);
        if (at < all.size() && all[at] == ',') ++at;
    }
    return items;
}

// The plan of idxStr `text` for a walk of kind `idxNum`, read once per table and text.
const FilterPlan& PlanOf(RowsTable& table, int idxNum, const char* text) {
    const std::string_view all = text ? text : "";
    for (const FilterPlan& plan : table.plans) {
        if (plan.idxNum == idxNum && plan.idxStr == all) return plan;
    }
    FilterPlan plan;
    plan.idxNum = idxNum;
    plan.idxStr.assign(all);
    const std::size_t bar = all.find('|');
    const bool lookUp =
        idxNum == kLookUp || idxNum == kLookUpOrdered || idxNum == kExactLookUp || idxNum == kExactLookUpOrdered;
    const bool lookUpOrdered = idxNum == kLookUpOrdered || idxNum == kExactLookUpOrdered;
    if (lookUp) {
        for (const auto& [column, descending] : ItemsOf(all.substr(0, bar))) plan.lookUpColumns.push_back(column);
    }
    const std::string_view orderList = idxNum == kOrdered ? all
                                       : lookUpOrdered    ? all.substr(bar + 1)
                                                          : std::string_view();
    for (const auto& [column, descending] : ItemsOf(orderList)) plan.order.push_back({column, descending});
    return table.plans.emplace_back(std::move(plan));
}

int Fail(sqlite3_vtab* table, const char* what) {
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", what);
    return SQLITE_ERROR;
}

// Runs `body` for a callback; what it throws fails the statement instead of unwinding SQLite.
template <typename Body>
int Guarded(sqlite3_vtab* table, Body&& body) {
    try {
        return body();
    } catch (const PumpInterrupted&) {
        return SQLITE_INTERRUPT;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& error) {
        try {
            return Fail(table, Utf8FromCp936(error.what()).c_str());
        } catch (...) {
            return Fail(table, "the source rows cannot be read");
        }
    }
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** made, char** error) {
    auto* registry = static_cast<MirrorTableRegistry*>(aux);
    const auto found = argc >= 3 ? registry->tables.find(std::string_view(argv[2])) : registry->tables.end();
    if (found == registry->tables.end()) {
        *error = sqlite3_mprintf("no source rows for table %s", argc >= 3 ? argv[2] : "?");
        return SQLITE_ERROR;
    }
    SourceRows& rows = *found->second;
    try {
        std::string schema = "create table x(";
        bool first = true;
        for (const MirrorColumn& column : rows.Columns()) {
            if (!first) schema += ",";
            first = false;
            schema += Utf8FromCp936(QuoteIdentifier(column.name)) + " " + DeclaredTypeOf(column.kind);
        }
        schema += ")";
        const int declared = sqlite3_declare_vtab(db, schema.c_str());
        if (declared != SQLITE_OK) return declared;
        auto* table = new RowsTable;
        table->rows = &rows;
        table->registry = registry;
        table->pump = &registry->pump;
        *made = &table->base;
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& failure) {
        *error = sqlite3_mprintf("%s", failure.what());
        return SQLITE_ERROR;
    }
}

int Disconnect(sqlite3_vtab* table) {
    delete reinterpret_cast<RowsTable*>(table);
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    return Guarded(vtab, [&] {
        const RowsTable& table = *reinterpret_cast<RowsTable*>(vtab);
        const SourceRows& rows = *table.rows;
        const double all = static_cast<double>(rows.RowCount()) + 1;
        // Equal texts: a lookup. SQLite checks the conditions again on the rows looked up, and must:
        // a value with an affinity of its own (a REAL or INTEGER column of another table, a CAST)
        // makes SQLite compare a text that reads as a number as that number ("10" equals 10.0),
        // and the table is not told which values have one. A statement whose values are all bound
        // or literal (which have none) gets exact lookups instead, on the columns of text
        // affinity: SQLite turns the value into a text then, as the lookup does.
        const bool exact = table.registry->exactLookups;
        std::string columns;
        int arguments = 0;
        std::vector<bool> used(rows.Columns().size(), false);
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& constraint = info->aConstraint[i];
            if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ || constraint.iColumn < 0) continue;
            const auto column = static_cast<std::size_t>(constraint.iColumn);
            if (used[column] || !(exact ? KeepsTextsAsGiven(rows.Columns()[column].kind) : rows.CanLookUp(column))) continue;
            const char* collation = sqlite3_vtab_collation(info, i);
            if (collation && sqlite3_stricmp(collation, "BINARY") != 0) continue;
            used[column] = true;
            info->aConstraintUsage[i].argvIndex = ++arguments;
            info->aConstraintUsage[i].omit = exact ? 1 : 0;
            columns += (columns.empty() ? "" : ",") + std::to_string(column);
        }
        // An order of columns: the rows come in it, so that SQLite need not sort them.
        std::string order;
        for (int i = 0; i < info->nOrderBy; ++i) {
            order += (i == 0 ? "" : ",") + std::to_string(info->aOrderBy[i].iColumn) + (info->aOrderBy[i].desc ? ":d" : ":a");
        }
        if (arguments > 0) {
            info->idxNum = exact ? (order.empty() ? kExactLookUp : kExactLookUpOrdered)
                                 : (order.empty() ? kLookUp : kLookUpOrdered);
            info->idxStr = sqlite3_mprintf("%s", order.empty() ? columns.c_str() : (columns + "|" + order).c_str());
            info->needToFreeIdxStr = 1;
            info->orderByConsumed = order.empty() ? 0 : 1;
            info->estimatedCost = 10;
            info->estimatedRows = 10;
            return SQLITE_OK;
        }
        info->estimatedCost = all;
        info->estimatedRows = static_cast<sqlite3_int64>(all);
        if (order.empty()) {
            info->idxNum = kWholeTable;
            return SQLITE_OK;
        }
        info->idxNum = kOrdered;
        info->idxStr = sqlite3_mprintf("%s", order.c_str());
        info->needToFreeIdxStr = 1;
        info->orderByConsumed = 1;
        return SQLITE_OK;
    });
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** made) {
    auto* cursor = new (std::nothrow) RowsCursor;
    if (!cursor) return SQLITE_NOMEM;
    cursor->rows = reinterpret_cast<RowsTable*>(vtab)->rows;
    *made = &cursor->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* base) {
    auto* cursor = reinterpret_cast<RowsCursor*>(base);
    if (cursor->reading) cursor->rows->EndRead();
    delete cursor;
    return SQLITE_OK;
}

// SQLite's text of a number, as it compares a number with a column of text affinity.
std::string TextOfNumber(sqlite3_value* number) {
    sqlite3_value* copy = sqlite3_value_dup(number);  // the statement's own value stays as it is
    if (!copy) throw std::bad_alloc();
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(copy));
    std::string result = text ? std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(copy))) : std::string();
    sqlite3_value_free(copy);
    if (!text) throw std::bad_alloc();
    return result;
}

// Whether the cell equals `text` as SQLite compares a column of text affinity with a value of no
// affinity: a number as its text ("%lld", "%!.15g"), a null never.
bool CellEquals(const SourceRows::Value& cell, std::string_view text) {
    switch (cell.type) {
        case SourceRows::Type::Null: return false;
        case SourceRows::Type::Text: return cell.text == text;
        case SourceRows::Type::Integer: return std::to_string(cell.integer) == text;
        case SourceRows::Type::Real: {
            char* rendered = sqlite3_mprintf("%!.15g", cell.real);
            if (!rendered) throw std::bad_alloc();
            const bool equal = text == rendered;
            sqlite3_free(rendered);
            return equal;
        }
    }
    return false;
}

// The rows of a lookup into `cursor`. An exact lookup gives exactly the rows on which every
// "column = value" holds as SQLite decides it for a value of no affinity (bound or literal) and a
// column of text affinity, since SQLite does not check them again: a number given is compared as
// SQLite's text of it, a null or a blob equals no cell (a cell holds no blob), and where a column
// holds a number (an edit put it there) its rows are compared one by one. Any other lookup is
// checked by SQLite, and is false when the values cannot be looked up (a number or a blob given, a
// column holding numbers): then every row is given, for SQLite to compare.
bool LookUp(RowsCursor& cursor, std::span<const int> columns, int argc, sqlite3_value** argv, bool exact) {
    if (static_cast<int>(columns.size()) != argc) {
        if (exact) throw std::logic_error("a lookup's values do not match its columns");
        return false;
    }
    std::vector<std::string> numbers;  // texts of the numbers given, kept while they are viewed
    std::vector<std::string_view> texts;
    texts.reserve(static_cast<std::size_t>(argc));
    bool indexed = true;
    for (int i = 0; i < argc; ++i) {
        indexed = indexed && cursor.rows->CanLookUp(static_cast<std::size_t>(columns[static_cast<std::size_t>(i)]));
        if (!indexed && !exact) return false;
        const int type = sqlite3_value_type(argv[i]);
        if (type == SQLITE_TEXT) {
            // The bytes as bound (the connection's texts are UTF-8 already): a text's view would
            // first copy a value bound without its terminating zero.
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[i]));
            texts.emplace_back(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[i])));
        } else if (type == SQLITE_NULL || (exact && type == SQLITE_BLOB)) {
            cursor.listed = true;  // equals nothing
            cursor.count = 0;
            return true;
        } else if (exact) {
            numbers.reserve(static_cast<std::size_t>(argc));  // no views into moved texts
            texts.emplace_back(numbers.emplace_back(TextOfNumber(argv[i])));
        } else {
            return false;
        }
    }
    if (indexed) {
        const std::span<const std::uint32_t> found = cursor.rows->LookUp(columns, texts);
        cursor.list.assign(found.begin(), found.end());
    } else {
        for (std::size_t row = 0; row < cursor.rows->RowCount(); ++row) {
            bool equal = true;
            for (std::size_t i = 0; equal && i < columns.size(); ++i) {
                equal = CellEquals(cursor.rows->At(row, static_cast<std::size_t>(columns[i])), texts[i]);
            }
            if (equal) cursor.list.push_back(static_cast<std::uint32_t>(row));
        }
    }
    cursor.listed = true;
    cursor.count = cursor.list.size();
    return true;
}

// How many rows of a lookup are put in order by comparing them, while the order of the whole table
// has not been made: more take their places in it, which is made once and serves every lookup
// after (comparing is the dearer way for tens of rows).
constexpr std::size_t kRowsSortedApart = 16;

int Filter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    auto* cursor = reinterpret_cast<RowsCursor*>(base);
    auto* table = reinterpret_cast<RowsTable*>(base->pVtab);
    return Guarded(base->pVtab, [&] {
        if (!cursor->reading) {
            cursor->rows->BeginRead();
            cursor->reading = true;
        }
        cursor->position = 0;
        cursor->listed = false;
        cursor->list.clear();
        cursor->count = cursor->rows->RowCount();
        const bool exact = idxNum == kExactLookUp || idxNum == kExactLookUpOrdered;
        const bool lookUp = exact || idxNum == kLookUp || idxNum == kLookUpOrdered;
        const FilterPlan& plan = PlanOf(*table, idxNum, idxStr);
        const std::vector<SourceRows::OrderKey>& keys = plan.order;
        static const std::function<void()> kNoPump;
        const std::function<void()>& pump = table->pump ? *table->pump : kNoPump;
        if (lookUp && LookUp(*cursor, plan.lookUpColumns, argc, argv, exact)) {
            if (!keys.empty() && cursor->count > 1) {
                if (cursor->count <= kRowsSortedApart && !cursor->rows->HasPlacesInOrder(keys)) {
                    // A few rows (a group's details): compared directly, without ordering the
                    // whole table first.
                    cursor->rows->SortRows(cursor->list, keys);
                } else {
                    // The rows looked up in their places in the whole table's order.
                    const std::span<const std::uint32_t> places = cursor->rows->PlacesInOrder(keys, pump);
                    std::sort(cursor->list.begin(), cursor->list.end(),
                              [&places](std::uint32_t a, std::uint32_t b) { return places[a] < places[b]; });
                }
            }
            return SQLITE_OK;
        }
        if (!keys.empty()) {
            // Every row in the order (a lookup that cannot serve gives every row, for SQLite to
            // compare, in the order promised).
            cursor->list = cursor->rows->Order(keys, pump);
            cursor->listed = true;
            cursor->count = cursor->list.size();
        }
        return SQLITE_OK;
    });
}

// How many rows ahead of a cursor walking a list the rows' cells, and half as far ahead their
// texts, are fetched.
constexpr std::size_t kAhead = 8;

int Next(sqlite3_vtab_cursor* base) {
    auto* cursor = reinterpret_cast<RowsCursor*>(base);
    const std::size_t position = ++cursor->position;
    if (cursor->listed) {
        if (position + kAhead < cursor->count) cursor->rows->PrefetchCells(cursor->list[position + kAhead]);
        if (position + kAhead / 2 < cursor->count) cursor->rows->PrefetchTexts(cursor->list[position + kAhead / 2]);
    }
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) {
    const auto* cursor = reinterpret_cast<RowsCursor*>(base);
    return cursor->position >= cursor->count ? 1 : 0;
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    const auto* cursor = reinterpret_cast<RowsCursor*>(base);
    const SourceRows::Value value = cursor->rows->At(cursor->Row(), static_cast<std::size_t>(column));
    switch (value.type) {
        case SourceRows::Type::Null: sqlite3_result_null(context); break;
        case SourceRows::Type::Integer: sqlite3_result_int64(context, value.integer); break;
        case SourceRows::Type::Real: sqlite3_result_double(context, value.real); break;
        case SourceRows::Type::Text:
            // The bytes stay where they are while the statement runs: edits wait for its end.
            sqlite3_result_text(context, value.text.data(), static_cast<int>(value.text.size()), SQLITE_STATIC);
            break;
    }
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<RowsCursor*>(base)->Row()) + 1;
    return SQLITE_OK;
}

const sqlite3_module kModule = {
    0,           // iVersion
    Connect,     // xCreate
    Connect,     // xConnect
    BestIndex,   // xBestIndex
    Disconnect,  // xDisconnect
    Disconnect,  // xDestroy
    Open,        // xOpen
    Close,       // xClose
    Filter,      // xFilter
    Next,        // xNext
    Eof,         // xEof
    Column,      // xColumn
    Rowid,       // xRowid
    nullptr,     // xUpdate: read-only
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

void FreeRegistry(void* registry) { delete static_cast<MirrorTableRegistry*>(registry); }

}  // namespace

MirrorVirtualTables::MirrorVirtualTables(SqliteDatabase& mirror, const std::function<void()>& pump)
    : mirror_(mirror), registry_(new MirrorTableRegistry) {
    registry_->pump = [&mirror, &pump] {
        if (pump && !mirror.PumpOnce()) throw PumpInterrupted{};
    };
    // SQLite owns the registry from here on, and frees it even when the module is refused.
    if (sqlite3_create_module_v2(mirror.Handle(), "p2q_rows", &kModule, registry_, FreeRegistry) != SQLITE_OK) {
        mirror.Fail("无法建立源文件的内存数据库"_cp);
    }
}

void MirrorVirtualTables::Create(const std::string& name, SourceRows& rows, const std::string& what) {
    const std::string utf8 = Utf8FromCp936(name);
    registry_->tables[utf8] = &rows;
    rows.SetPump(&registry_->pump);
    if (!mirror_.Run("create virtual table " + QuoteIdentifier(name) + " using p2q_rows")) {
        registry_->tables.erase(utf8);
        mirror_.Fail(what);
    }
}

SqliteStatement MirrorVirtualTables::PrepareWithExactLookups(std::string_view sql) {
    struct Exact {
        explicit Exact(MirrorTableRegistry& registry) : registry_(registry) { registry_.exactLookups = true; }
        ~Exact() { registry_.exactLookups = false; }
        MirrorTableRegistry& registry_;
    } exact(*registry_);
    return mirror_.Prepare(sql);
}

}  // namespace p2q
