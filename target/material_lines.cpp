#include "target/material_lines.h"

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

// Adds the component lines of the composite resource `owner` (looked up as `code`) to `lines`;
// false when the library ends the operation over a missing component (nothing is added then).
bool AddComponents(ResourceLibrary& library, const std::string& code, const ResourceRecord& owner,
                   std::string_view ownerClass, int level, TextList& lines) {
    if (owner.materials.empty()) return true;
    ResourceLibrary::ComponentLines* kept = library.KeptComponentLines();
    std::string key;
    if (kept) {
        const std::string levelText = std::to_string(level);
        key.reserve(code.size() + ownerClass.size() + levelText.size() + 2);
        key.append(code).append(1, '\n').append(ownerClass).append(1, '\n').append(levelText);
        if (const auto found = kept->find(key); found != kept->end()) {
            for (const std::string& line : found->second) lines.Add(line);
            return true;
        }
    }
    const ResourceClasses& classes = Classes();
    std::vector<std::string> added;
    TextList components;
    components.SetText(owner.materials);
    for (const std::string& line : components) {
        const auto equals = line.find('=');
        std::string componentCode = line.substr(0, equals == std::string::npos ? 0 : equals);
        const std::string amount = equals == std::string::npos ? std::string() : line.substr(equals + 1);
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
    for (const std::string& line : added) lines.Add(line);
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

}  // namespace

std::optional<TextList> ComposeMaterialLines(ResourceLibrary& library, const TextList& resources,
                                             const TextList& replacements, int level) {
    TextList first, second;
    std::string code;
    for (const std::string& line : resources) {
        ResourceListLine pieces;
        if (!ReadResourceListLine(line, pieces)) continue;
        code.assign(pieces.code);

        const ResourceRecord* resource = library.Find(code);
        if (!resource) {
            if (library.PassOverMissingResource()) continue;
            return std::nullopt;
        }
        const std::string_view resourceClass = pieces.overrideClass.empty() ? std::string_view(resource->mark) : pieces.overrideClass;
        TextList& group = IsMainMaterialOrEquipment(resourceClass) ? second : first;
        group.Add(ComposeMaterialLine(level, FieldsOf(*resource, pieces.amount, resourceClass)));

        const long replacement = replacements.IndexOfName(code);
        if (replacement < 0) {
            if (!AddComponents(library, code, *resource, resourceClass, level, first)) return std::nullopt;
            continue;
        }
        // The replacement takes the resource's amount and class; its line is glued to the
        // resource's line after "==", its components follow as lines beginning with "==".
        const TextList replacementLine(
            {replacements.Value(static_cast<std::size_t>(replacement)) + "=" + ValueOfLine(line)});
        TextList replaced = ComposeMaterialLines(library, replacementLine, TextList(), level).value_or(TextList());
        for (std::string& replacedLine : replaced.Lines()) replacedLine.insert(0, "==");
        group.SetText(Trim(group.Text()) + replaced.Text());
    }
    for (std::string& line : second.Lines()) first.Add(std::move(line));
    return first;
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
