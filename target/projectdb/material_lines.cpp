#include "target/projectdb/library_lookups.h"

#include <optional>

#include "platform/text/codepage.h"
#include "platform/text/number_format.h"
#include "platform/text/text.h"
#include "pub/split.h"
#include "target/material_line.h"
#include "target/names.h"
#include "target/projectdb/sqlite_access.h"
#include "target/projectdb/statement_report.h"
#include "target/resource_code.h"

namespace p2q {

namespace {

const std::string& ResourceLookupSql() {
    static const std::string sql =
        "select 编号,名称,单位,基价,信息价,三材,材料,Mark from 资源库 where 编号=?"_cp;
    return sql;
}

const std::string& ComponentLookupSql() {
    static const std::string sql =
        "select 编号,名称,单位,基价,信息价,三材,Mark from 资源库 where 编号=?"_cp;
    return sql;
}

MaterialFields FieldsOfRow(const LookupStatement& row, const std::string& amount, const std::string& resourceClass) {
    const ProjectDbNames& n = ProjectNames();
    return {row.TextByName(n.code),      row.TextByName(n.name),      row.TextByName(n.unit),
            row.TextByName(n.basePrice), row.TextByName(n.infoPrice), amount,
            row.TextByName(n.threeMaterials), resourceClass};
}

// Adds the component lines of a composite resource to `lines`; false (after the failure report)
// when a component is missing or its lookup cannot be prepared.
bool AddComponents(sqlite3* library, const std::string& composition, const std::string& ownerClass,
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

        LookupStatement component(library, ComponentLookupSql(), {code});
        if (!component.Found()) {
            ReportStatementFailure(component.PrepareResult(), library);
            return false;
        }
        const std::string componentClass =
            ownerClass == classes.machine ? classes.machineMaterial : component.TextByName(ProjectNames().mark);
        lines.Add(ComposeMaterialLine(level + 1, FieldsOfRow(component, amount, componentClass)));
    }
    return true;
}

// The material lines of `resources`, or nothing when a lookup failed in a way that ends the
// whole operation.
std::optional<TextList> MaterialLines(sqlite3* library, const TextList& resources,
                                      const TextList& replacements, int level) {
    TextList first, second;
    for (const std::string& line : resources) {
        TextList pieces;
        SplitText(line, "=", pieces);
        if (pieces.Count() < 2) continue;
        const std::string& code = pieces[0];
        const std::string& amount = pieces[1];
        const std::string overrideClass = pieces.Count() >= 3 ? pieces[2] : std::string();

        LookupStatement resource(library, ResourceLookupSql(), {code});
        if (!resource.Prepared()) {
            ReportStatementFailure(resource.PrepareResult(), library);
            return std::nullopt;
        }
        if (!resource.Step()) continue;
        const std::string resourceClass =
            overrideClass.empty() ? resource.TextByName(ProjectNames().mark) : overrideClass;
        TextList& group = IsMainMaterialOrEquipment(resourceClass) ? second : first;
        group.Add(ComposeMaterialLine(level, FieldsOfRow(resource, amount, resourceClass)));

        const long replacement = replacements.IndexOfName(code);
        if (replacement < 0) {
            const std::string composition = resource.TextByName(ProjectNames().materials);
            resource.Finalize();
            if (!AddComponents(library, composition, resourceClass, level, first)) return std::nullopt;
            continue;
        }
        resource.Finalize();
        // The replacement takes the resource's amount and class; its line is glued to the
        // resource's line after "==", its components follow as lines beginning with "==".
        const TextList replacementLine(
            {replacements.Value(static_cast<std::size_t>(replacement)) + "=" + ValueOfLine(line)});
        TextList replaced = MaterialLines(library, replacementLine, TextList(), level).value_or(TextList());
        for (std::string& replacedLine : replaced.Lines()) replacedLine.insert(0, "==");
        group.SetText(Trim(group.Text()) + replaced.Text());
    }
    for (const std::string& line : second) first.Add(line);
    return first;
}

}  // namespace

void BuildProjectMaterialLines(ProjectDatabases& databases, const TextList& resources,
                               const TextList& replacements, TextList& output, int level) {
    output = MaterialLines(databases.Library(), resources, replacements, level).value_or(TextList());
}

}  // namespace p2q
