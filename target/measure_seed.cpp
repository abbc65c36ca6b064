/*
 * Turns the entries of one ini section into rows of field and text pairs. ReadMeasureSeedRows
 * fetches the section once and passes each entry's value to ParseMeasureSeedValue, which splits it
 * at ";" and builds one field per piece. No state is kept between calls.
 */
#include "target/measure_seed.h"

#include "platform/text/text.h"
#include "platform/text/text_list.h"
#include "pub/ini_file.h"
#include "pub/split.h"

namespace p2q {

namespace {

// The text of the first piece that names `field`, letter case ignored as a string list's value
// lookup does; pieces without "=" name no field.
std::string TextOfField(const TextList& pieces, std::string_view field) {
    for (const std::string& piece : pieces) {
        const auto equals = piece.find('=');
        if (equals == std::string::npos) continue;
        if (SameTextIgnoringCase(std::string_view(piece).substr(0, equals), field)) {
            return piece.substr(equals + 1);
        }
    }
    return {};
}

}  // namespace

MeasureSeedRow ParseMeasureSeedValue(std::string_view value) {
    TextList pieces;
    SplitText(value, ";", pieces);
    MeasureSeedRow row;
    for (const std::string& piece : pieces) {
        const auto equals = piece.find('=');
        SeedField seed;
        if (equals != std::string::npos) {
            seed.field = piece.substr(0, equals);
            // The text is looked up over all pieces, not taken from this one, so a repeated field
            // repeats the first text: "A=x;B=y;a=z" gives A/x, B/y, a/x.
            seed.text = TextOfField(pieces, seed.field);
        }
        // Pushed even without "=", so that positions in the row stay those of the pieces.
        row.fields.push_back(std::move(seed));
    }
    return row;
}

std::vector<MeasureSeedRow> ReadMeasureSeedRows(std::string_view setupIni, std::string_view section) {
    TextList entries;
    ReadIniSection(setupIni, section, entries);
    std::vector<MeasureSeedRow> rows;
    rows.reserve(entries.Count());
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        rows.push_back(ParseMeasureSeedValue(entries.Value(i)));
    }
    return rows;
}

}  // namespace p2q
