/*
 * Maps field type codes to their designer letters and finds fields by name. The letter table also
 * decides which codes count as known.
 */
#include "platform/paradox/px_types.h"

#include "platform/text/text.h"

namespace p2q {

char ParadoxTypeLetter(ParadoxType type) {
    switch (type) {
    case ParadoxType::Alpha: return 'A';
    case ParadoxType::Date: return 'D';
    case ParadoxType::Short: return 'S';
    case ParadoxType::Long: return 'I';
    case ParadoxType::Currency: return '$';
    case ParadoxType::Number: return 'N';
    case ParadoxType::Logical: return 'L';
    case ParadoxType::Memo: return 'M';
    case ParadoxType::Blob: return 'B';
    case ParadoxType::FormattedMemo: return 'F';
    case ParadoxType::Ole: return 'O';
    case ParadoxType::Graphic: return 'G';
    case ParadoxType::Time: return 'T';
    case ParadoxType::Timestamp: return '@';
    case ParadoxType::AutoInc: return '+';
    case ParadoxType::Bcd: return '#';
    case ParadoxType::Bytes: return 'Y';
    }
    return '?';
}

// A code without a case above gives '?', so a type added to the enum needs its letter there before
// it counts as known.
bool IsKnownParadoxType(std::uint8_t code) { return ParadoxTypeLetter(static_cast<ParadoxType>(code)) != '?'; }

int FindParadoxField(const std::vector<ParadoxField>& fields, std::string_view name) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name) return static_cast<int>(i);
    }
    // Reached only when no name matches exactly: with fields "id" and "ID", asking for "ID" gives
    // 1 and asking for "Id" gives 0.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (SameTextIgnoringCase(fields[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace p2q
