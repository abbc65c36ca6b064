#include "target/material_lines.h"

#include "platform/text/number_format.h"
#include "platform/text/text.h"
#include "pub/split.h"
#include "target/material_line.h"
#include "target/names.h"
#include "target/resource_code.h"

namespace p2q {
namespace {

MaterialFields FieldsOf(const ResourceRecord& record, const std::string& amount, const std::string& resourceClass) {
    return {record.code,   record.name, record.unit, record.basePrice, record.infoPrice, amount, record.threeMaterials,
            resourceClass};
}

// Adds the component lines of the composite resource `owner` (looked up as `code`) to `lines`;
// false when the library ends the operation over a missing component (nothing is added then).
bool AddComponents(ResourceLibrary& library, const std::string& code, const ResourceRecord& owner,
                   const std::string& ownerClass, int level, TextList& lines) {
    if (owner.materials.empty()) return true;
    ResourceLibrary::ComponentLines* kept = library.KeptComponentLines();
    std::string key;
    if (kept) {
        key = code + '\n' + ownerClass + '\n' + std::to_string(level);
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
        std::string code = line.substr(0, equals == std::string::npos ? 0 : equals);
        const std::string amount = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        NormalizeResourceCode(code);
        if (ParseDecimal(amount).value_or(0) < 0.001) continue;

        const ResourceRecord* component = library.Find(code);
        if (!component) {
            if (library.PassOverMissingComponent()) continue;
            return false;
        }
        const std::string componentClass = ownerClass == classes.machine ? classes.machineMaterial : component->mark;
        added.push_back(ComposeMaterialLine(level + 1, FieldsOf(*component, amount, componentClass)));
    }
    for (const std::string& line : added) lines.Add(line);
    if (kept) kept->emplace(std::move(key), std::move(added));
    return true;
}

}  // namespace

std::optional<TextList> ComposeMaterialLines(ResourceLibrary& library, const TextList& resources,
                                             const TextList& replacements, int level) {
    TextList first, second;
    for (const std::string& line : resources) {
        TextList pieces;
        SplitText(line, "=", pieces);
        if (pieces.Count() < 2) continue;
        const std::string& code = pieces[0];
        const std::string& amount = pieces[1];
        const std::string overrideClass = pieces.Count() >= 3 ? pieces[2] : std::string();

        const ResourceRecord* resource = library.Find(code);
        if (!resource) {
            if (library.PassOverMissingResource()) continue;
            return std::nullopt;
        }
        const std::string resourceClass = overrideClass.empty() ? resource->mark : overrideClass;
        TextList& group = IsMainMaterialOrEquipment(resourceClass) ? second : first;
        group.Add(ComposeMaterialLine(level, FieldsOf(*resource, amount, resourceClass)));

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
    for (const std::string& line : second) first.Add(line);
    return first;
}

std::string MaterialLinesKey(const TextList& resources, const TextList& replacements, int level) {
    // The first text after its length, the level after the last line break.
    const std::string resourceText = resources.Text();
    std::string key = std::to_string(resourceText.size());
    key += ':';
    key += resourceText;
    key += replacements.Text();
    key += '\n';
    key += std::to_string(level);
    return key;
}

}  // namespace p2q
