#include "target/projectdb/library_lookups.h"

#include <optional>

#include "platform/text/codepage.h"
#include "platform/text/number_format.h"
#include "platform/text/text.h"
#include "pub/split.h"
#include "target/material_line.h"
#include "target/names.h"
#include "target/projectdb/statement_report.h"
#include "target/resource_code.h"

namespace p2q {

namespace {

const std::string& ResourceLookupSql() {
    static const std::string sql =
        "select 编号,名称,单位,基价,信息价,三材,材料,Mark from 资源库 where 编号=?"_cp;
    return sql;
}

// A row of 资源库 by 编号, read once per import (the resources and the components of composite
// resources alike).
struct ResourceLookup {
    const ResourceRow* row = nullptr;  // null when there is none
    bool prepared = true;              // false when the lookup could not be prepared
    std::string failure{};             // without a row: the report, as the lookup left the library
};

ResourceLookup FindResource(ProjectDatabases& databases, const std::string& code) {
    auto& rows = databases.ResourceRows();
    if (const auto found = rows.find(code); found != rows.end()) return {&found->second};
    SqliteStatement lookup = databases.Library()->Prepare(ResourceLookupSql(), {code});
    if (!lookup.Step()) {
        // Only rows found are kept: a failed lookup is repeated and reported as it always was.
        return {nullptr, lookup.Prepared(), StatementFailureText(lookup.PrepareResult(), *databases.Library())};
    }
    const ProjectDbNames& n = ProjectNames();
    ResourceRow row{lookup.TextByName(n.code),      lookup.TextByName(n.name),      lookup.TextByName(n.unit),
                    lookup.TextByName(n.basePrice), lookup.TextByName(n.infoPrice), lookup.TextByName(n.threeMaterials),
                    lookup.TextByName(n.materials), lookup.TextByName(n.mark)};
    return {&rows.emplace(code, std::move(row)).first->second};
}

MaterialFields FieldsOfRow(const ResourceRow& row, const std::string& amount, const std::string& resourceClass) {
    return {row.code, row.name, row.unit, row.basePrice, row.infoPrice, amount, row.threeMaterials, resourceClass};
}

// Adds the component lines of a composite resource to `lines`; false (after the failure report)
// when a component is missing or its lookup cannot be prepared.
bool AddComponents(ProjectDatabases& databases, const std::string& composition, const std::string& ownerClass,
                   int level, TextList& lines) {
    const ResourceClasses& classes = Classes();
    TextList components;
    components.SetText(composition);
    for (const std::string& line : components) {
        const auto equals = line.find('=');
        std::string code = line.substr(0, equals == std::string::npos ? 0 : equals);
        const std::string amount = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        NormalizeResourceCode(code);
        if (ParseDecimal(amount).value_or(0) < 0.001) continue;

        const ResourceLookup component = FindResource(databases, code);
        if (!component.row) {
            ReportStatementFailure(component.failure);
            return false;
        }
        const std::string componentClass = ownerClass == classes.machine ? classes.machineMaterial : component.row->mark;
        lines.Add(ComposeMaterialLine(level + 1, FieldsOfRow(*component.row, amount, componentClass)));
    }
    return true;
}

// The material lines of `resources`, or nothing when a lookup failed in a way that ends the
// whole operation.
std::optional<TextList> MaterialLines(ProjectDatabases& databases, const TextList& resources,
                                      const TextList& replacements, int level) {
    TextList first, second;
    for (const std::string& line : resources) {
        TextList pieces;
        SplitText(line, "=", pieces);
        if (pieces.Count() < 2) continue;
        const std::string& code = pieces[0];
        const std::string& amount = pieces[1];
        const std::string overrideClass = pieces.Count() >= 3 ? pieces[2] : std::string();

        const ResourceLookup found = FindResource(databases, code);
        if (!found.row) {
            if (found.prepared) continue;  // no such resource: no line
            ReportStatementFailure(found.failure);
            return std::nullopt;
        }
        const ResourceRow* resource = found.row;
        const std::string resourceClass = overrideClass.empty() ? resource->mark : overrideClass;
        TextList& group = IsMainMaterialOrEquipment(resourceClass) ? second : first;
        group.Add(ComposeMaterialLine(level, FieldsOfRow(*resource, amount, resourceClass)));

        const long replacement = replacements.IndexOfName(code);
        if (replacement < 0) {
            if (!AddComponents(databases, resource->materials, resourceClass, level, first)) return std::nullopt;
            continue;
        }
        // The replacement takes the resource's amount and class; its line is glued to the
        // resource's line after "==", its components follow as lines beginning with "==".
        const TextList replacementLine(
            {replacements.Value(static_cast<std::size_t>(replacement)) + "=" + ValueOfLine(line)});
        TextList replaced = MaterialLines(databases, replacementLine, TextList(), level).value_or(TextList());
        for (std::string& replacedLine : replaced.Lines()) replacedLine.insert(0, "==");
        group.SetText(Trim(group.Text()) + replaced.Text());
    }
    for (const std::string& line : second) first.Add(line);
    return first;
}

}  // namespace

void BuildProjectMaterialLines(ProjectDatabases& databases, const TextList& resources,
                               const TextList& replacements, TextList& output, int level) {
    output = MaterialLines(databases, resources, replacements, level).value_or(TextList());
}

}  // namespace p2q
