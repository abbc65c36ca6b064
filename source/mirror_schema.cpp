/*
 * Maps column kinds to declared types and back through one table, and finds a table's columns by
 * name.
 */
#include "source/mirror_schema.h"

#include <array>
#include <utility>

#include "platform/text/text.h"

namespace p2q {
namespace {

// SQLite reads affinity from substrings: INTEGER_BOOLEAN stores like INTEGER, yet its full name
// maps back to Boolean.
constexpr std::array<std::pair<SourceKind, std::string_view>, 8> kDeclared = {{
    {SourceKind::Integer, "INTEGER"},
    {SourceKind::Boolean, "INTEGER_BOOLEAN"},
    {SourceKind::Double, "REAL"},
    {SourceKind::Single, "REAL_SINGLE"},
    {SourceKind::Currency, "REAL_CURRENCY"},
    {SourceKind::Text, "TEXT"},
    {SourceKind::DateTime, "TEXT_DATETIME"},
    {SourceKind::Other, "TEXT_OTHER"},
}};

}  // namespace

const MirrorColumn* MirrorTable::Column(std::string_view wanted) const {
    // An exact match wins: with columns Id and ID, asking for ID gives the second, asking for id
    // the first.
    for (const auto& column : columns) {
        if (column.name == wanted) return &column;
    }
    for (const auto& column : columns) {
        if (SameTextIgnoringCase(column.name, wanted)) return &column;
    }
    return nullptr;
}

std::string DeclaredTypeOf(SourceKind kind) {
    for (const auto& [k, declared] : kDeclared) {
        if (k == kind) return std::string(declared);
    }
    return "TEXT_OTHER";
}

SourceKind KindOfDeclaredType(std::string_view declared) {
    for (const auto& [kind, name] : kDeclared) {
        if (name == declared) return kind;
    }
    return SourceKind::Other;
}

// Must agree with the affinities in kDeclared: exact lookups rely on it to skip SQLite's own
// check.
bool KeepsTextsAsGiven(SourceKind kind) {
    switch (kind) {
        case SourceKind::Integer:
        case SourceKind::Boolean:
        case SourceKind::Double:
        case SourceKind::Single:
        case SourceKind::Currency: return false;
        default: return true;
    }
}

}  // namespace p2q
