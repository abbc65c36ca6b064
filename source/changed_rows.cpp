#include "source/changed_rows.h"

#include "platform/error.h"

namespace p2q {

void ChangedRows::Add(std::int64_t rowid, std::optional<std::string_view> value) {
    if (value && value->size() >= kNull) throw Error(ErrorKind::Refused, "a value of 4 GB or more cannot be written back");
    rows_.push_back(Row{rowid, values_.size(), value ? static_cast<std::uint32_t>(value->size()) : kNull});
    if (value) values_ += *value;
}

std::optional<std::string_view> ChangedRows::Value(std::size_t i) const {
    const Row& row = rows_[i];
    if (row.size == kNull) return std::nullopt;
    return std::string_view(values_).substr(row.offset, row.size);
}

void ChangedRows::Release() {
    std::vector<Row>().swap(rows_);
    std::string().swap(values_);
}

}  // namespace p2q
