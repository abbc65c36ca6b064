/*
 * Runs a statement against the mirror and keeps its whole result in memory, where it is walked,
 * rendered and edited. Open prepares the stored text and binds the values, and then one of two
 * readers fills a flat list of cells: ReadRows takes them from SQLite's columns, ReadServedRows
 * takes rowids from SQLite and the values from the loaded rows. Field reads go through the cell at
 * the current row. Edits wait in a list until Post hands them to the connection and updates the
 * cells to match, so the walk can go on without reopening.
 */
#include "source/source_query.h"

#include <algorithm>
#include <bit>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "source/mirror_schema.h"
#include "source/source_rows.h"

namespace p2q {
namespace {

// The column that carries the rowid of an editable statement's rows; never shown as a field.
constexpr std::string_view kRowidColumn = "p2q rowid";

// Positions count from 1, as SQLite numbers its placeholders. A value that is neither a number nor
// a text is bound as null.
void BindValue(SqliteStatement& statement, int position, const SourceValue& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        statement.BindInt64(position, *whole);
    } else if (const auto* real = std::get_if<double>(&value)) {
        statement.BindDouble(position, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        statement.BindBytes(position, *text);
    } else {
        statement.BindNull(position);
    }
}

// Sees the types of non-null cells; blobs were already stored as texts by ReadRows.
SourceKind KindOfType(int type) {
    switch (type) {
        case SQLITE_INTEGER: return SourceKind::Integer;
        case SQLITE_FLOAT: return SourceKind::Double;
        default: return SourceKind::Text;
    }
}

}  // namespace

void SourceQuery::SetSql(std::string_view sql, std::string_view table, bool editable) {
    // The old result goes before its statement does. names_ and namesOf_ stay, so setting the same
    // text again can reuse the column names.
    Close();
    sql_ = sql;
    table_ = table;
    editable_ = editable;
    rowsServed_ = false;
    served_.clear();
}

void SourceQuery::SetRowsSql(std::string_view sql, std::string_view table, const std::vector<std::string>& columns,
                             bool editable) {
    // Has to come first: SetSql resets rowsServed_ and served_, which would undo the two lines
    // below.
    SetSql(sql, table, editable);
    rowsServed_ = true;
    served_ = columns;
}

void SourceQuery::SetStatement(const SourceStatement& statement, std::string_view table, bool editable) {
    if (statement.rowsServed) {
        SetRowsSql(statement.sql, table, statement.columns, editable);
    } else {
        SetSql(statement.sql, table, editable);
    }
}

// Drops the rows and any edits not yet posted. The column names stay for the next opening, and
// opened_ being false keeps FieldIndex from finding them meanwhile.
void SourceQuery::Close() {
    opened_ = false;
    kinds_.clear();
    cells_.clear();
    texts_.clear();
    rowCount_ = 0;
    rowids_.clear();
    current_ = 0;
    eof_ = true;
    editing_ = false;
    edits_.clear();
}

void SourceQuery::Fail(ErrorKind kind, const std::string& reason) const {
    throw Error(kind, reason + "（源文件 "_cp + connection_.File() + "）"_cp);
}

void SourceQuery::Open(const std::vector<SourceValue>& values) {
    Close();
    SqliteDatabase& mirror = connection_.Mirror();
    const MirrorTable* table = connection_.Table(table_);
    if (!table) Fail(ErrorKind::NotFound, "源文件中没有表 "_cp + table_);

    std::string text = sql_;
    // The stored text must begin with the six letters "select", which are cut off and replaced:
    // "select a from t" runs as select rowid as "p2q rowid", a from t. A statement from SetRowsSql
    // is left alone, as its one column is the rowid already.
    if (editable_ && !rowsServed_) {
        // The row's rowid comes along as a hidden first column, so that an edit finds its row.
        text = "select rowid as \"" + std::string(kRowidColumn) + "\"," + sql_.substr(std::string_view("select").size());
    }
    SqliteStatement statement = connection_.PrepareStatement(text);
    if (!statement.Prepared()) {
        const std::string message = mirror.ErrorText();
        const std::string noColumn = "no such column: ";
        // A search from position 0 that must match at 0 is a test for the prefix; what follows it
        // is the column's name, so "no such column: abc" reports abc.
        if (message.rfind(noColumn, 0) == 0) {
            Fail(ErrorKind::NotFound, "表 "_cp + table_ + " 中没有列 "_cp + message.substr(noColumn.size()));
        }
        Fail(ErrorKind::Invalid, "语句无法执行："_cp + message + "："_cp + sql_);
    }
    // Surplus values are dropped here. Placeholders beyond the given values get no binding from
    // this loop.
    const std::size_t used = std::min(values.size(), static_cast<std::size_t>(statement.ParameterCount()));
    for (std::size_t i = 0; i < used; ++i) BindValue(statement, static_cast<int>(i) + 1, values[i]);

    if (rowsServed_) {
        ReadServedRows(statement, *table);
    } else {
        ReadRows(statement, text);
    }
    // The readers' loops end when Step returns false, be it at the last row or on an error.
    // Without this check a statement that failed halfway would pass for a shorter result.
    if (!statement.Done()) Fail(ErrorKind::Invalid, "语句无法执行："_cp + mirror.ErrorText());

    // A computed column (a sum) renders by what it holds.
    kinds_ = declaredKinds_;
    // The first non-null cell decides for the whole column. A column of nulls stays Integer, which
    // has no effect on its text, since AppendFieldText adds nothing for a null.
    for (std::size_t c = 0; c < kinds_.size(); ++c) {
        if (kinds_[c] != SourceKind::Other) continue;
        kinds_[c] = SourceKind::Integer;
        for (std::size_t row = 0; row < rowCount_; ++row) {
            // Cells lie row after row: with 3 columns, column 2 of row 4 is cell 4 * 3 + 2 = 14.
            const Cell& cell = cells_[row * kinds_.size() + c];
            if (cell.type != SQLITE_NULL) {
                kinds_[c] = KindOfType(cell.type);
                break;
            }
        }
    }
    eof_ = rowCount_ == 0;
    opened_ = true;
}

void SourceQuery::ReadRows(SqliteStatement& statement, const std::string& text) {
    const int columns = statement.ColumnCount();
    // Skips the hidden rowid column, so names_, declaredKinds_ and the cells agree on what column
    // 0 is.
    const int first = editable_ ? 1 : 0;
    // The names are rebuilt when the text differs or when they came from ReadServedRows, whose
    // names are the table's and not the statement's. The text compared includes the added rowid
    // column, so an editable and a plain opening of one statement don't share names.
    if (namesServed_ || namesOf_ != text) {
        names_.clear();
        declaredKinds_.clear();
        for (int c = first; c < columns; ++c) {
            names_.push_back(statement.ColumnName(c));
            const char* declared = statement.DeclaredType(c);
            declaredKinds_.push_back(declared ? KindOfDeclaredType(declared) : SourceKind::Other);
        }
        namesOf_ = text;
        namesServed_ = false;
    }
    while (statement.Step()) {
        if (editable_) rowids_.push_back(statement.Int64(0));
        for (int c = first; c < columns; ++c) {
            // A null gets a cell too; leaving it out would shift every later value, as cells are
            // found by row and column count alone.
            Cell& cell = cells_.emplace_back();
            const SqliteStatement::ColumnValue value = statement.ValueAt(c);
            cell.type = static_cast<std::uint8_t>(value.type);
            switch (value.type) {
                case SQLITE_INTEGER: cell.bits = std::bit_cast<std::uint64_t>(value.integer); break;
                case SQLITE_FLOAT: cell.bits = std::bit_cast<std::uint64_t>(value.real); break;
                case SQLITE_NULL: break;
                default:
                    cell.type = SQLITE_TEXT;  // a blob reads as its bytes, as a text does
                    Keep(cell, value.bytes);
                    break;
            }
        }
        ++rowCount_;
    }
}

void SourceQuery::ReadServedRows(SqliteStatement& statement, const MirrorTable& table) {
    if (statement.ColumnCount() != 1) Fail(ErrorKind::Invalid, "内部错误：语句应只选出行号："_cp + sql_);
    // The served columns are compared besides the text, because the same rowid statement can be
    // set again with other columns.
    if (!namesServed_ || namesOf_ != sql_ || servedOf_ != served_) {
        names_.clear();
        declaredKinds_.clear();
        servedColumns_.clear();
        const auto serve = [this, &table](const MirrorColumn& column) {
            names_.push_back(column.name);
            // As SQLite declares the column of the virtual table.
            declaredKinds_.push_back(KindOfDeclaredType(DeclaredTypeOf(column.kind)));
            // The index comes from the column's address, so serve must be given an element of
            // table.columns itself, never a copy.
            servedColumns_.push_back(static_cast<std::size_t>(&column - table.columns.data()));
        };
        if (served_.empty()) {
            for (const MirrorColumn& column : table.columns) serve(column);
        } else {
            for (const std::string& name : served_) {
                const MirrorColumn* column = table.Column(name);
                if (!column) Fail(ErrorKind::NotFound, "表 "_cp + table_ + " 中没有列 "_cp + name);
                serve(*column);
            }
        }
        namesOf_ = sql_;
        servedOf_ = served_;
        namesServed_ = true;
    }
    const SourceRows& rows = connection_.Rows(table);
    while (statement.Step()) {
        const std::int64_t rowid = statement.Int64(0);
        if (editable_) rowids_.push_back(rowid);
        // Rowids count from 1 and loaded rows from 0: rowid 1 is row 0.
        const auto row = static_cast<std::size_t>(rowid - 1);
        for (const std::size_t column : servedColumns_) {
            Cell& cell = cells_.emplace_back();
            const SourceRows::Value value = rows.At(row, column);
            switch (value.type) {
                // A new cell is null already, and it still takes its place in the row.
                case SourceRows::Type::Null: break;
                case SourceRows::Type::Integer:
                    cell.type = SQLITE_INTEGER;
                    cell.bits = std::bit_cast<std::uint64_t>(value.integer);
                    break;
                case SourceRows::Type::Real:
                    cell.type = SQLITE_FLOAT;
                    cell.bits = std::bit_cast<std::uint64_t>(value.real);
                    break;
                case SourceRows::Type::Text:
                    cell.type = SQLITE_TEXT;
                    Keep(cell, value.text);
                    break;
            }
        }
        ++rowCount_;
    }
}

// Appends the text and points the cell at it; setting the cell's type is left to the caller.
void SourceQuery::Keep(Cell& cell, std::string_view text) {
    cell.bits = texts_.size();
    cell.size = static_cast<std::uint32_t>(text.size());
    // The size field has 32 bits. A text of 4 GiB or more comes out smaller after the cast and is
    // refused before texts_ grows.
    if (cell.size != text.size()) Fail(ErrorKind::Refused, "值过长"_cp);
    Append(texts_, text);
}

SourceValue SourceQuery::ValueOf(const Cell& cell) const {
    switch (cell.type) {
        case SQLITE_INTEGER: return std::bit_cast<std::int64_t>(cell.bits);
        case SQLITE_FLOAT: return std::bit_cast<double>(cell.bits);
        case SQLITE_NULL: return SourceValue{};
        default: return std::string(TextOf(cell));
    }
}

void SourceQuery::First() {
    current_ = 0;
    eof_ = rowCount_ == 0;
}

void SourceQuery::Next() {
    // Written as a sum because rowCount_ - 1 would wrap around on an empty result. With 3 rows,
    // the third call sets eof_ and RecNo stays 3.
    if (current_ + 1 < rowCount_) {
        ++current_;
    } else {
        eof_ = true;  // the last row stays current
    }
}

long SourceQuery::FieldIndex(std::string_view name) const {
    if (!opened_) return -1;
    // Exact matches are tried over all the columns first, so where two names differ only in letter
    // case, each can still be reached by its own spelling. Among equal names the first column
    // wins.
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return static_cast<long>(i);
    }
    // Field names ignore letter case, as the source engine's do.
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (SameTextIgnoringCase(names_[i], name)) return static_cast<long>(i);
    }
    return -1;
}

const SourceQuery::Cell& SourceQuery::At(std::size_t index) const {
    // Shared by all queries and never written; with it, the fields of an empty result read as
    // empty texts. The index itself is not checked, so it should come from Column or FieldIndex.
    static const Cell kNullCell{};
    return rowCount_ == 0 ? kNullCell : cells_[current_ * names_.size() + index];
}

SourceValue SourceQuery::ValueByName(std::string_view name) const {
    const long index = FieldIndex(name);
    if (index < 0) Fail(ErrorKind::NotFound, "表 "_cp + table_ + " 中没有列 "_cp + std::string(name));
    return ValueOf(At(static_cast<std::size_t>(index)));
}

std::size_t SourceQuery::Column(std::string_view name) const {
    const long index = FieldIndex(name);
    if (index < 0) Fail(ErrorKind::NotFound, "表 "_cp + table_ + " 中没有列 "_cp + std::string(name));
    return static_cast<std::size_t>(index);
}

std::string SourceQuery::FieldByName(std::string_view name) const { return FieldText(Column(name)); }

std::string SourceQuery::FieldText(std::size_t column) const {
    std::string text;
    AppendFieldText(column, text);
    return text;
}

void SourceQuery::AppendFieldText(std::size_t column, std::string& text) const {
    const Cell& cell = At(column);
    // Texts are appended straight from texts_, without the copy that ValueOf makes. Numbers are
    // rendered with the kind of their column.
    if (cell.type == SQLITE_TEXT) {
        text += TextOf(cell);
    } else if (cell.type != SQLITE_NULL) {
        text += RenderSourceValue(ValueOf(cell), kinds_[column]);
    }
}

void SourceQuery::Edit() {
    // Both conditions matter to Post, which takes the row's rowid from rowids_: that list is
    // filled for editable statements only and is empty without rows.
    if (!editable_ || rowCount_ == 0) Fail(ErrorKind::Invalid, "无法编辑："_cp + sql_);
    editing_ = true;
    edits_.clear();
}

void SourceQuery::SetFieldText(std::string_view name, std::string_view text) {
    const long index = FieldIndex(name);
    if (index < 0) Fail(ErrorKind::NotFound, "表 "_cp + table_ + " 中没有列 "_cp + std::string(name));
    // Starts the edit mode when the caller has not; calling Edit again here would discard the
    // texts set so far.
    if (!editing_) Edit();
    // The list holds no row number: the texts go to the row that is current at Post, so Post has
    // to come before First or Next. Until then the fields read their old values.
    edits_.emplace_back(index, std::string(text));
}

void SourceQuery::Post() {
    if (!editing_) return;
    for (const auto& [index, text] : edits_) {
        Cell& cell = cells_[current_ * names_.size() + static_cast<std::size_t>(index)];
        // Must run before Keep, since ValueOf reads the old value from the cell that Keep
        // overwrites. For a column set twice, the second pass hands over the first text as the old
        // value, and the last text stays.
        connection_.SetValue(table_, names_[static_cast<std::size_t>(index)], rowids_[current_], ValueOf(cell), text);
        // Keep adds to texts_ and not to cells_, so the reference stays valid. The replaced text's
        // bytes remain in texts_ until Close.
        Keep(cell, text);
        cell.type = SQLITE_TEXT;
    }
    editing_ = false;
    edits_.clear();
}

}  // namespace p2q
