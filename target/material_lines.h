#pragma once
// Turning a quota's resource list into material lines, the same for both routes: every resource
// is looked up in the rule set's resource library, composite resources are expanded into their
// components, replacement mixes are glued to the resource they replace, and the lines of main
// materials and equipment come last. The routes differ only in how they look a resource up and in
// what a missing one does, which the ResourceLibrary they hand in says.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/text_list.h"

namespace p2q {

// A resource of the library as the material lines read it (system texts, as stored).
struct ResourceRecord {
    std::string code, name, unit, basePrice, infoPrice, threeMaterials, materials, mark;
};

// A route's resource library.
class ResourceLibrary {
public:
    virtual ~ResourceLibrary() = default;
    // The resource whose code is exactly `code`; null when there is none or it cannot be looked up.
    // The record stays valid until the library is gone.
    virtual const ResourceRecord* Find(const std::string& code) = 0;
    // After Find gave null for a resource of the list: true to leave its line out, false to end
    // the whole operation with no lines.
    virtual bool PassOverMissingResource() = 0;
    // The same for a component of a composite resource.
    virtual bool PassOverMissingComponent() = 0;
    // Where the component lines of composite resources are kept from one composition to the next
    // (by the code looked up, the class and the level), while the library does not change; null to
    // compose them each time.
    using ComponentLines = std::unordered_map<std::string, std::vector<std::string>>;
    virtual ComponentLines* KeptComponentLines() { return nullptr; }
};

// The material lines of `resources` (lines "code=amount" or "code=amount=class"): first the lines
// of resources of classes other than 主材 and 设备, each followed by its components (level + 1;
// "机材" under a machine; components with an amount below 0.001 left out) or, when `replacements`
// names it ("code=replacement code", letter case ignored), glued to "==" and its replacement's
// line, the replacement's components following as lines that begin with "=="; then the lines of
// 主材 and 设备. Nothing when the library ended the operation.
std::optional<TextList> ComposeMaterialLines(ResourceLibrary& library, const TextList& resources,
                                             const TextList& replacements, int level);

// The text of the lines of ComposeMaterialLines(library, resources, no replacements, level), each
// followed by CR LF (empty when the library ended the operation), for `resources` in text form
// (as TextList::SetText splits it), composed straight into the text.
std::string ComposeMaterialLinesText(ResourceLibrary& library, std::string_view resources, int level);
// The same for `resources` as lines.
std::string ComposeMaterialLinesText(ResourceLibrary& library, const TextList& resources, int level);

// What ComposeMaterialLines does with a replacement's lines `replaced` (each beginning "=="), as
// group.SetText(Trim(group.Text()) + replaced.Text()) gives it: the first glued to the group's last
// line, the others after it. On the lines themselves where that gives the same (no line holds a
// line end, and Trim would take nothing but the text's last line end), otherwise through the text.
void GlueReplacementLines(TextList& group, const TextList& replaced);

// What the lines of ComposeMaterialLines depend on besides the library, as one text: the key under
// which a route keeps lines it composed, for a list that comes again while the library stays as it
// is (no two inputs give the same key).
std::string MaterialLinesKey(const TextList& resources, const TextList& replacements, int level);
// The same for the resources' text form (TextList::Text).
std::string MaterialLinesKey(std::string_view resourceText, const TextList& replacements, int level);

}  // namespace p2q
