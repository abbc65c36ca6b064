#pragma once
// Mix codes: seven slots describing a concrete or mortar mix (type, stone size, grade, cement,
// stone, material, sand), set from the coding sections of the rule library's DeHuansuan.ini, and
// the conversion text that a source row lays over a code to ask for another mix.

#include <array>
#include <string>
#include <string_view>

#include "platform/text/text_list.h"
#include "target/rule_library.h"

namespace p2q {

using MixSlots = std::array<std::string, kMixSectionCount>;

// The seven coding sections of DeHuansuan.ini in the order of MixSections(), each a list of
// "key=code text=slot number" lines in file order.
struct MixCodingRules {
    std::array<TextList, kMixSectionCount> sections;
};

// The coding sections of the settings file `mixSettingsFile`; empty sections when the file or a
// section is missing. Never fails.
MixCodingRules ReadMixCodingRules(std::string_view mixSettingsFile);

// Slot defaults of the project database route: A C C A A 0 B.
MixSlots ProjectMixDefaults();

// How the first section (砼类型) matches a mix's code: at its start, or anywhere in it.
enum class TypeKeyMatch { AtStart, Anywhere };

// The mix code of a mix with `code` and `name`: the slots start as `defaults`; in each section the
// first line whose key matches (section 1 against the code, the others contained in the name) puts
// its code text into its slot when the slot number is a whole number 0 to 6; a later section
// overwrites an earlier one. The slots are joined without separator. Never fails.
std::string ComposeMixCode(std::string_view code, std::string_view name, const MixCodingRules& rules,
                           const MixSlots& defaults, TypeKeyMatch typeMatch);

// `code` with `conversion` laid over it byte by byte: a byte other than "0" replaces the byte at
// its position; positions beyond the code's length are ignored.
std::string OverlayConversionText(std::string_view code, std::string_view conversion);

}  // namespace p2q
