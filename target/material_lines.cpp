#include "target/material_lines.h"

#include <algorithm>
#include <span>
#include <type_traits>

#include "platform/text/number_format.h"
#include "platform/text/text.h"
#include "target/material_line.h"
#include "target/names.h"
#include "target/resource_code.h"

namespace p2q {
namespace {

MaterialFields FieldsOf(const ResourceRecord& record, std::string_view amount, std::string_view resourceClass) {
    return {record.code,   record.name, record.unit, record.basePrice, record.infoPrice, amount, record.threeMaterials,
            resourceClass};
}

// Composed lines as a text, each followed by CR LF: the text of a TextList of them, written at
// once.
struct LineText {
    std::string text;
};

void AddLine(TextList& lines, const std::string& line) { lines.Add(line); }
void AddLine(LineText& lines, std::string_view line) { lines.text.append(line).append("\r\n"); }
void AddComposed(TextList& lines, int level, const MaterialFields& fields) {
    lines.Add(ComposeMaterialLine(level, fields));
}
void AddComposed(LineText& lines, int level, const MaterialFields& fields) {
    AppendMaterialLine(lines.text, level, fields);
    lines.text += "\r\n";
}

// The lines of `text` as TextList::SetText splits it.
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

// Adds the component lines of the composite resource `owner` (looked up as `code`) to `lines`;
// false when the library ends the operation over a missing component (nothing is added then).
template <typename Lines>
bool AddComponents(ResourceLibrary& library, const std::string& code, const ResourceRecord& owner,
                   std::string_view ownerClass, int level, Lines& lines) {
    if (owner.materials.empty()) return true;
    ResourceLibrary::ComponentLines* kept = library.KeptComponentLines();
    std::string key;
    if (kept) {
        const std::string levelText = std::to_string(level);
        key.reserve(code.size() + ownerClass.size() + levelText.size() + 2);
        key.append(code).append(1, '\n').append(ownerClass).append(1, '\n').append(levelText);
        if (const auto found = kept->find(key); found != kept->end()) {
            for (const std::string& line : found->second) AddLine(lines, line);
            return true;
        }
    }
    const ResourceClasses& classes = Classes();
    std::vector<std::string> added;
    std::string componentCode;
    for (const std::string_view line : LinesOf(owner.materials)) {
        const auto equals = line.find('=');
        componentCode.assign(line.substr(0, equals == std::string_view::npos ? 0 : equals));
        const std::string_view amount = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
        NormalizeResourceCode(componentCode);
        if (ParseDecimal(amount).value_or(0) < 0.001) continue;

        const ResourceRecord* component = library.Find(componentCode);
        if (!component) {
            if (library.PassOverMissingComponent()) continue;
            return false;
        }
        const std::string_view componentClass = ownerClass == classes.machine ? classes.machineMaterial : component->mark;
        added.push_back(ComposeMaterialLine(level + 1, FieldsOf(*component, amount, componentClass)));
    }
    for (const std::string& line : added) AddLine(lines, line);
    if (kept) kept->emplace(std::move(key), std::move(added));
    return true;
}

// The pieces of a line of a resource list that the lines use: "code=amount[=class[=…]]" taken
// apart at every "=" as SplitText does; false when it has fewer than two pieces.
struct ResourceListLine {
    std::string_view code, amount, overrideClass;
};
bool ReadResourceListLine(std::string_view line, ResourceListLine& read) {
    const auto first = line.find('=');
    if (first == std::string_view::npos) return false;
    read.code = line.substr(0, first);
    std::string_view rest = line.substr(first + 1);
    const auto second = rest.find('=');
    read.amount = rest.substr(0, second);
    read.overrideClass = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    read.overrideClass = read.overrideClass.substr(0, read.overrideClass.find('='));
    return true;
}

// The lines of ComposeMaterialLines: those of the first group into `first`, those of 主材 and 设备
// into `second`; false when the library ended the operation. Replacements are glued into a list
// alone: a text of lines is composed only without them.
template <typename Lines>
bool ComposeInto(ResourceLibrary& library, std::span<const std::string_view> resources, const TextList& replacements,
                 int level, Lines& first, Lines& second) {
    std::string code;
    for (const std::string_view line : resources) {
        ResourceListLine pieces;
        if (!ReadResourceListLine(line, pieces)) continue;
        code.assign(pieces.code);

        const ResourceRecord* resource = library.Find(code);
        if (!resource) {
            if (library.PassOverMissingResource()) continue;
            return false;
        }
        const std::string_view resourceClass = pieces.overrideClass.empty() ? std::string_view(resource->mark) : pieces.overrideClass;
        Lines& group = IsMainMaterialOrEquipment(resourceClass) ? second : first;
        AddComposed(group, level, FieldsOf(*resource, pieces.amount, resourceClass));

        const long replacement = replacements.IndexOfName(code);
        if (replacement < 0) {
            if (!AddComponents(library, code, *resource, resourceClass, level, first)) return false;
            continue;
        }
        if constexpr (std::is_same_v<Lines, TextList>) {
            // The replacement takes the resource's amount and class; its line is glued to the
            // resource's line after "==", its components follow as lines beginning with "==".
            const TextList replacementLine(
                {replacements.Value(static_cast<std::size_t>(replacement)) + "=" + ValueOfLine(line)});
            TextList replaced = ComposeMaterialLines(library, replacementLine, TextList(), level).value_or(TextList());
            for (std::string& replacedLine : replaced.Lines()) replacedLine.insert(0, "==");
            GlueReplacementLines(group, replaced);
        }
    }
    return true;
}

}  // namespace

std::optional<TextList> ComposeMaterialLines(ResourceLibrary& library, const TextList& resources,
                                             const TextList& replacements, int level) {
    const std::vector<std::string_view> lines(resources.begin(), resources.end());
    TextList first, second;
    if (!ComposeInto(library, lines, replacements, level, first, second)) return std::nullopt;
    for (std::string& line : second.Lines()) first.Add(std::move(line));
    return first;
}

namespace {

std::string ComposeLinesText(ResourceLibrary& library, std::span<const std::string_view> resources, int level) {
    static const TextList kNoReplacements;
    LineText first, second;
    if (!ComposeInto(library, resources, kNoReplacements, level, first, second)) return std::string();
    first.text += second.text;
    return std::move(first.text);
}

}  // namespace

std::string ComposeMaterialLinesText(ResourceLibrary& library, std::string_view resources, int level) {
    return ComposeLinesText(library, LinesOf(resources), level);
}

std::string ComposeMaterialLinesText(ResourceLibrary& library, const TextList& resources, int level) {
    const std::vector<std::string_view> lines(resources.begin(), resources.end());
    return ComposeLinesText(library, lines, level);
}

void GlueReplacementLines(TextList& group, const TextList& replaced) {
    std::vector<std::string>& lines = group.Lines();
    const auto holdsLineEnd = [](const std::string& line) {
        return line.find('\n') != std::string::npos || line.find('\r') != std::string::npos;  // each a memchr
    };
    // Trim takes nothing but the last line end when the first line begins and the last one ends
    // with a character it keeps.
    const auto keptWhole = [&lines] {
        const std::string_view first = TrimmedView(lines.front()), last = TrimmedView(lines.back());
        return !first.empty() && first.data() == lines.front().data() && !last.empty() &&
               last.data() + last.size() == lines.back().data() + lines.back().size();
    };
    if (lines.empty() || !keptWhole() || std::any_of(lines.begin(), lines.end(), holdsLineEnd) ||
        std::any_of(replaced.begin(), replaced.end(), holdsLineEnd)) {
        group.SetText(Trim(group.Text()) + replaced.Text());
        return;
    }
    if (replaced.Empty()) return;
    lines.back() += replaced[0];
    lines.insert(lines.end(), replaced.begin() + 1, replaced.end());
}

std::string MaterialLinesKey(const TextList& resources, const TextList& replacements, int level) {
    return MaterialLinesKey(resources.Text(), replacements, level);
}

std::string MaterialLinesKey(std::string_view resourceText, const TextList& replacements, int level) {
    // The first text after its length, the level after the last line break.
    std::string key = std::to_string(resourceText.size());
    key += ':';
    key += resourceText;
    key += replacements.Text();
    key += '\n';
    key += std::to_string(level);
    return key;
}

}  // namespace p2q
