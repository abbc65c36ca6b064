#pragma once
// A statement over the source file (QueryQdGcl, QueryDeGcl, ADOQuery1): its text is set, then it
// is opened as a forward-walkable result with named columns, or executed. The result is read
// whole when it is opened, so the row count and the current row number are known, the last row
// stays current after a walk reaches the end, and rows can be edited and posted while the walk
// goes on.
//
// Statement texts are system texts in the mirror's SQL with "?" for every value; values are bound,
// never pasted into the text.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/fs/growing_array.h"
#include "source/source_connection.h"
#include "source/source_value.h"

namespace p2q {

// A statement text as SourceQuery::SetSql takes it, or one that selects only rowids, with the
// columns of its table that it serves (SourceQuery::SetRowsSql).
struct SourceStatement {
    // A plain text converts: a statement whose own result columns are read.
    SourceStatement(std::string text) : sql(std::move(text)) {}
    SourceStatement(const char* text) : sql(text) {}
    static SourceStatement OfRows(std::string text, std::vector<std::string> served = {}) {
        SourceStatement statement(std::move(text));
        statement.rowsServed = true;
        statement.columns = std::move(served);
        return statement;
    }
    std::string sql;
    bool rowsServed = false;
    std::vector<std::string> columns;  // with rowsServed; none: every column
};

class SourceQuery {
public:
    SourceQuery(SourceConnection& connection, std::string name) : connection_(connection), name_(std::move(name)) {}

    // Before the first Open: the result's lists start in small rooms that grow by copying, for
    // one of many queries held at once (details opened ahead), each of which would otherwise hold
    // a room of the largest size (GrowingBytes::StartSmall).
    void StartSmall() {
        cells_.StartSmall();
        texts_.StartSmall();
    }

    const std::string& Name() const { return name_; }
    SourceConnection& Connection() const { return connection_; }

    // Closes the result and replaces the statement. `table` is the table the statement reads (named
    // in errors); rows of an editable statement can be edited and posted back to it. The statement
    // compares the tables' columns only with bound values and literals (see
    // SourceConnection::PrepareStatement).
    void SetSql(std::string_view sql, std::string_view table, bool editable = false);
    // The same for a statement that selects only the rowids of rows of `table` (its one column):
    // the result's columns are the table's `columns` (every column, in the table's order, when none
    // are named), holding what those rows hold, as a statement selecting those columns with the same
    // conditions and order gives them. The values are taken from the loaded rows instead of each
    // passing through SQLite, which costs several times as much. A column the table lacks fails
    // the opening with Error(NotFound).
    void SetRowsSql(std::string_view sql, std::string_view table, const std::vector<std::string>& columns = {},
                    bool editable = false);
    // SetSql or SetRowsSql, as `statement` is.
    void SetStatement(const SourceStatement& statement, std::string_view table, bool editable = false);
    // Runs the statement with `values` bound in order (those beyond its placeholders are not used)
    // and reads its rows; the first row is current. Throws Error naming the file: NotFound for a
    // table or column the file lacks, Invalid for a statement that cannot run on its values.
    void Open(const std::vector<SourceValue>& values = {});
    void Close();

    void First();
    void Next();
    bool Eof() const { return eof_; }
    long RecordCount() const { return static_cast<long>(rowCount_); }
    // 1-based number of the current row (0 without rows).
    long RecNo() const { return rowCount_ == 0 ? 0 : static_cast<long>(current_) + 1; }

    // The current row's value of column `name` as its text; throws Error(NotFound) when there is no
    // such column.
    std::string FieldByName(std::string_view name) const;
    // The same value, typed.
    SourceValue ValueByName(std::string_view name) const;
    // The index of column `name`, for AppendFieldText; throws Error(NotFound) when there is none.
    std::size_t Column(std::string_view name) const;
    // Appends the current row's value of column `column` as its text (as FieldByName gives it).
    void AppendFieldText(std::size_t column, std::string& text) const;
    // The same text, returned.
    std::string FieldText(std::size_t column) const;
    // The current row's value of column `column`, typed (as ValueByName gives it).
    SourceValue Value(std::size_t column) const { return ValueOf(At(column)); }

    // Edit mode on the current row, a new text for one of its columns, and the write of the row
    // (into the mirror at once, into the file with the connection's next CommitWriteBacks).
    void Edit();
    void SetFieldText(std::string_view name, std::string_view text);
    void Post();

private:
    // One value of the result: a number, or a text kept in texts_.
    struct Cell {
        std::uint64_t bits = 0;  // the number's bits, or where the text starts in texts_
        std::uint32_t size = 0;  // the text's size
        std::uint8_t type = SQLITE_NULL;
    };

    long FieldIndex(std::string_view name) const;
    // The current row's value in column `index`; a null cell without rows.
    const Cell& At(std::size_t index) const;
    std::string_view TextOf(const Cell& cell) const { return ViewOf(texts_).substr(cell.bits, cell.size); }
    SourceValue ValueOf(const Cell& cell) const;
    void Keep(Cell& cell, std::string_view text);
    // Reads the result of the statement `text`, already bound.
    void ReadRows(SqliteStatement& statement, const std::string& text);
    // The same for a statement from SetRowsSql.
    void ReadServedRows(SqliteStatement& statement, const MirrorTable& table);
    // Throws Error(kind) with `reason` and the source file's name.
    [[noreturn]] void Fail(ErrorKind kind, const std::string& reason) const;

    SourceConnection& connection_;
    std::string name_;
    std::string sql_;
    std::string table_;
    bool editable_ = false;
    bool rowsServed_ = false;          // SetRowsSql
    std::vector<std::string> served_;  // the columns SetRowsSql names

    bool opened_ = false;
    std::vector<std::string> names_;           // system texts; kept for the next opening of the same text
    std::vector<SourceKind> declaredKinds_;    // as the statement declares its columns (Other: computed)
    std::string namesOf_;                      // the statement text names_ and declaredKinds_ are of
    bool namesServed_ = false;                 // whether they are of a statement from SetRowsSql,
    std::vector<std::string> servedOf_;        // and the columns it served
    std::vector<std::size_t> servedColumns_;   // the table's columns of names_ (SetRowsSql)
    std::vector<SourceKind> kinds_;
    GrowingArray<Cell> cells_;                 // row after row, names_.size() values each
    GrowingText texts_;                        // the texts of the cells, one after the other
    std::size_t rowCount_ = 0;
    std::vector<std::int64_t> rowids_;         // for editable statements
    std::size_t current_ = 0;
    bool eof_ = true;

    bool editing_ = false;
    std::vector<std::pair<long, std::string>> edits_;
};

}  // namespace p2q
