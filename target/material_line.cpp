/*
 * Builds material line text and derives the filtered resource lists and unit values that go with
 * it. ComposeMaterialLine hands an empty string to AppendMaterialLine, which measures all fields
 * before it writes them. Price variant 1 is filtered in two forms that must agree, in place on a
 * TextList and on plain text; both drop lines by the same OfPriceVariant2 test.
 */
#include "target/material_line.h"

#include <charconv>
#include <cstring>
#include <string>

#include "platform/text/text.h"
#include "pub/split.h"
#include "target/names.h"

namespace p2q {

void AppendMaterialLine(std::string& out, int level, const MaterialFields& f) {
    const std::string_view parts[] = {f.code,      f.name,   f.unit,
                                      f.basePrice, f.infoPrice, f.amount,
                                      f.threeMaterials, Classes().supply, f.resourceClass};
    // Room for the longest 32-bit int, -2147483648 with its 11 characters; to_chars adds no
    // terminator.
    char levelText[12];
    const auto levelEnd = std::to_chars(levelText, levelText + sizeof levelText, level).ptr;
    const std::string_view levelView(levelText, static_cast<std::size_t>(levelEnd - levelText));
    std::size_t size = levelView.size() + std::size(parts) * kMaterialSeparator.size();
    for (std::string_view part : parts) size += part.size();
    // Written in place, the length known at once.
    const std::size_t start = out.size();
    out.resize(start + size);
    // Taken only after the resize, which may move the buffer.
    char* at = out.data() + start;
    const auto put = [&at](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    put(levelView);
    for (std::string_view part : parts) {
        put(kMaterialSeparator);
        put(part);
    }
}

std::string ComposeMaterialLine(int level, const MaterialFields& fields) {
    std::string line;
    AppendMaterialLine(line, level, fields);
    return line;
}

bool IsMainMaterialOrEquipment(std::string_view resourceClass) {
    const ResourceClasses& classes = Classes();
    return resourceClass == classes.mainMaterial || resourceClass == classes.equipment;
}

namespace {

bool OfPriceVariant2(std::string_view line) { return !line.empty() && Contains(line, "/2"); }

}  // namespace

void KeepPriceVariant1(TextList& resources) {
    auto& lines = resources.Lines();
    // Runs from the back, so an erase shifts only lines already tested.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (OfPriceVariant2(lines[i])) lines.erase(lines.begin() + static_cast<long>(i));
    }
    for (std::string& line : lines) {
        const auto at = line.find("/1");
        if (at != std::string::npos) line.erase(at, 2);
    }
}

std::string PriceVariant1Text(std::string_view list) {
    std::string text;
    text.reserve(list.size() + 2);
    ForEachLine(list, [&text](std::string_view line) {
        if (OfPriceVariant2(line)) return;
        const auto at = line.find("/1");
        // Without "/1", `at` is npos and the whole line is taken; "A/1 B/1" becomes "A B/1".
        text += line.substr(0, at);
        if (at != std::string_view::npos) text += line.substr(at + 2);
        text += "\r\n";
    });
    return text;
}

std::string FirstUnitAlternative(std::string_view unit) {
    TextList pieces;
    SplitText(unit, "|", pieces);
    return pieces.Empty() ? std::string() : pieces[0];
}

double UnitFactor(std::string_view unit) {
    // Each longer match overwrites the shorter one, so the tests must stay in ascending order:
    // "1000m3" sets 10, 100, then 1000, while "m3" keeps 1.
    double factor = 1;
    if (StartsWith(unit, "10")) factor = 10;
    if (StartsWith(unit, "100")) factor = 100;
    if (StartsWith(unit, "1000")) factor = 1000;
    if (StartsWith(unit, "10000")) factor = 10000;
    return factor;
}

}  // namespace p2q
