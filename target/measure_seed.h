#pragma once
// The measures seed rows of a rule library's Setup.ini: one row per entry of the seed section,
// in file order. An entry's value is a list of pieces "field=text" separated by ";".

#include <string>
#include <string_view>
#include <vector>

namespace p2q {

struct SeedField {
    std::string field;  // the piece's text before its first "="; empty for a piece without "="
    std::string text;   // the text after the first "=" of the entry's first piece with this field
};

struct MeasureSeedRow {
    std::vector<SeedField> fields;  // one per piece, in order; an empty piece gives an empty field
};

// The seed rows of `section` in the settings file `setupIni`; none when the file or the section
// is missing or empty. Never fails.
std::vector<MeasureSeedRow> ReadMeasureSeedRows(std::string_view setupIni, std::string_view section);

// The seed row of one entry value ("A=x;B=y").
MeasureSeedRow ParseMeasureSeedValue(std::string_view value);

}  // namespace p2q
