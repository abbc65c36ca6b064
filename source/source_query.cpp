#include "source/source_query.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "source/mirror_schema.h"

namespace p2q {
namespace {

// The column that carries the rowid of an editable statement's rows; never shown as a field.
constexpr std::string_view kRowidColumn = "p2q rowid";

const SourceValue kNull{};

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

SourceValue ColumnValue(const SqliteStatement& statement, int index) {
    switch (statement.ColumnType(index)) {
        case SQLITE_INTEGER: return statement.Int64(index);
        case SQLITE_FLOAT: return statement.Double(index);
        case SQLITE_NULL: return SourceValue{};
        default: return std::string(statement.Bytes(index));
    }
}

SourceKind KindOfValue(const SourceValue& value) {
    if (std::holds_alternative<std::int64_t>(value)) return SourceKind::Integer;
    if (std::holds_alternative<double>(value)) return SourceKind::Double;
    return SourceKind::Text;
}

}  // namespace

void SourceQuery::SetSql(std::string_view sql, std::string_view table, bool editable) {
    Close();
    sql_ = sql;
    table_ = table;
    editable_ = editable;
}

void SourceQuery::Close() {
    names_.clear();
    kinds_.clear();
    values_.clear();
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
    if (!connection_.Table(table_)) Fail(ErrorKind::NotFound, "源文件中没有表 "_cp + table_);

    std::string text = sql_;
    if (editable_) {
        // The row's rowid comes along as a hidden first column, so that an edit finds its row.
        text = "select rowid as \"" + std::string(kRowidColumn) + "\"," + sql_.substr(std::string_view("select").size());
    }
    SqliteStatement statement = mirror.Prepare(text);
    if (!statement.Prepared()) {
        const std::string message = mirror.ErrorText();
        const std::string noColumn = "no such column: ";
        if (message.rfind(noColumn, 0) == 0) {
            Fail(ErrorKind::NotFound, "表 "_cp + table_ + " 中没有列 "_cp + message.substr(noColumn.size()));
        }
        Fail(ErrorKind::Invalid, "语句无法执行："_cp + message + "："_cp + sql_);
    }
    const std::size_t used = std::min(values.size(), static_cast<std::size_t>(statement.ParameterCount()));
    for (std::size_t i = 0; i < used; ++i) BindValue(statement, static_cast<int>(i) + 1, values[i]);

    const int columns = statement.ColumnCount();
    const int first = editable_ ? 1 : 0;
    for (int c = first; c < columns; ++c) {
        names_.push_back(statement.ColumnName(c));
        const char* declared = statement.DeclaredType(c);
        kinds_.push_back(declared ? KindOfDeclaredType(declared) : SourceKind::Other);
    }
    while (statement.Step()) {
        if (editable_) rowids_.push_back(statement.Int64(0));
        for (int c = first; c < columns; ++c) values_.push_back(ColumnValue(statement, c));
        ++rowCount_;
    }
    if (!statement.Done()) Fail(ErrorKind::Invalid, "语句无法执行："_cp + mirror.ErrorText());

    // A computed column (a sum) renders by what it holds.
    for (std::size_t c = 0; c < kinds_.size(); ++c) {
        if (kinds_[c] != SourceKind::Other) continue;
        kinds_[c] = SourceKind::Integer;
        for (std::size_t row = 0; row < rowCount_; ++row) {
            const SourceValue& value = values_[row * kinds_.size() + c];
            if (!IsNull(value)) {
                kinds_[c] = KindOfValue(value);
                break;
            }
        }
    }
    eof_ = rowCount_ == 0;
}

void SourceQuery::First() {
    current_ = 0;
    eof_ = rowCount_ == 0;
}

void SourceQuery::Next() {
    if (current_ + 1 < rowCount_) {
        ++current_;
    } else {
        eof_ = true;  // the last row stays current
    }
}

long SourceQuery::FieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return static_cast<long>(i);
    }
    // Field names ignore letter case, as the source engine's do.
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (SameTextIgnoringCase(names_[i], name)) return static_cast<long>(i);
    }
    return -1;
}

const SourceValue& SourceQuery::At(std::size_t index) const {
    return rowCount_ == 0 ? kNull : values_[current_ * names_.size() + index];
}

const SourceValue& SourceQuery::ValueByName(std::string_view name) const {
    const long index = FieldIndex(name);
    if (index < 0) Fail(ErrorKind::NotFound, "表 "_cp + table_ + " 中没有列 "_cp + std::string(name));
    return At(static_cast<std::size_t>(index));
}

std::string SourceQuery::FieldByName(std::string_view name) const {
    const SourceValue& value = ValueByName(name);
    return RenderSourceValue(value, kinds_[static_cast<std::size_t>(FieldIndex(name))]);
}

void SourceQuery::Edit() {
    if (!editable_ || rowCount_ == 0) Fail(ErrorKind::Invalid, "无法编辑："_cp + sql_);
    editing_ = true;
    edits_.clear();
}

void SourceQuery::SetFieldText(std::string_view name, std::string_view text) {
    const long index = FieldIndex(name);
    if (index < 0) Fail(ErrorKind::NotFound, "表 "_cp + table_ + " 中没有列 "_cp + std::string(name));
    if (!editing_) Edit();
    edits_.emplace_back(index, std::string(text));
}

void SourceQuery::Post() {
    if (!editing_) return;
    for (const auto& [index, text] : edits_) {
        SourceValue& value = values_[current_ * names_.size() + static_cast<std::size_t>(index)];
        connection_.SetValue(table_, names_[static_cast<std::size_t>(index)], rowids_[current_], value, text);
        value = text;
    }
    editing_ = false;
    edits_.clear();
}

}  // namespace p2q
