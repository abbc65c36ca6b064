/*
 * Builds a mix code by letting rule lines overwrite default slots, and lays conversion texts over
 * finished codes. ReadMixCodingRules loads the sections once; ComposeMixCode then works on its own
 * copy of the defaults, so the same rules and defaults can serve many mixes. Each section changes
 * at most one slot, chosen by the slot number in the matching line and not by the section's
 * position.
 */
#include "target/mix_code.h"

#include <charconv>
#include <optional>

#include "platform/text/text.h"
#include "pub/ini_file.h"
#include "pub/split.h"

namespace p2q {

namespace {

// A slot number: a whole number 0 to 6, blanks around it allowed.
std::optional<std::size_t> SlotNumber(std::string_view text) {
    const std::string trimmed = Trim(text);
    int number = -1;
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, error] = std::from_chars(trimmed.data(), end, number);
    // The whole trimmed text must be the number: "3x" stops before the end, and an empty text or
    // "+3" is an error to from_chars.
    if (error != std::errc() || ptr != end || number < 0 ||
        number >= static_cast<int>(kMixSectionCount)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(number);
}

bool KeyMatches(std::string_view key, std::string_view subject, bool atStart) {
    // An empty key is contained in every text, so without this a line beginning with "=" would
    // match any mix and end the search.
    if (key.empty()) return false;
    return atStart ? StartsWith(subject, key) : Contains(subject, key);
}

// Applies the first line of `section` whose key matches; that line ends the search even when its
// value cannot be used.
void ApplySection(const TextList& section, std::string_view subject, bool atStart, MixSlots& slots) {
    for (const std::string& line : section) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (!KeyMatches(std::string_view(line).substr(0, equals), subject, atStart)) continue;
        std::string codeText, slotText;
        SplitFirst(std::string_view(line).substr(equals + 1), "=", codeText, slotText);
        // With an unusable slot number the slots stay as they were, and the return below still
        // keeps later lines from being tried.
        if (const auto slot = SlotNumber(slotText)) slots[*slot] = codeText;
        return;
    }
}

}  // namespace

MixCodingRules ReadMixCodingRules(std::string_view mixSettingsFile) {
    MixCodingRules rules;
    for (std::size_t i = 0; i < kMixSectionCount; ++i) {
        ReadIniSection(mixSettingsFile, MixSections()[i], rules.sections[i]);
    }
    return rules;
}

MixSlots ProjectMixDefaults() { return {"A", "C", "C", "A", "A", "0", "B"}; }

std::string ComposeMixCode(std::string_view code, std::string_view name, const MixCodingRules& rules,
                           const MixSlots& defaults, TypeKeyMatch typeMatch) {
    MixSlots slots = defaults;
    ApplySection(rules.sections[0], code, typeMatch == TypeKeyMatch::AtStart, slots);
    // Sections run in ascending order because the last write to a slot wins. From A C C A A 0 B, a
    // matching line "key=D=2" sets the third slot and gives "ACDAA0B".
    for (std::size_t i = 1; i < kMixSectionCount; ++i) {
        ApplySection(rules.sections[i], name, false, slots);
    }
    std::string joined;
    for (const std::string& slot : slots) joined += slot;
    return joined;
}

std::string OverlayConversionText(std::string_view code, std::string_view conversion) {
    std::string result(code);
    for (std::size_t i = 0; i < conversion.size() && i < result.size(); ++i) {
        // "0" means keep, so a conversion can't put a "0" into a code: "00D" over "ACCAA0B" gives
        // "ACDAA0B".
        if (conversion[i] != '0') result[i] = conversion[i];
    }
    return result;
}

}  // namespace p2q
