/*
 * Rows hold only a rowid and a reference into one shared text store, so both are released
 * together.
 */
#include "source/changed_rows.h"

namespace p2q {

void ChangedRows::Add(std::int64_t rowid, std::optional<std::string_view> value) {
    rows_.push_back(Row{rowid, values_.Add(value)});
}

std::optional<std::string_view> ChangedRows::Value(std::size_t i) const { return values_.Get(rows_[i].value); }

void ChangedRows::Release() {
    rows_.Release();
    values_.Release();
}

}  // namespace p2q
