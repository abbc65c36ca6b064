#include "target/projectdb/library_lookups.h"

#include "platform/text/codepage.h"
#include "target/material_lines.h"
#include "target/names.h"
#include "target/projectdb/statement_report.h"

namespace p2q {

namespace {

const std::string& ResourceLookupSql() {
    static const std::string sql =
        "select 编号,名称,单位,基价,信息价,三材,材料,Mark from 资源库 where 编号=?"_cp;
    return sql;
}

// 资源库 of the rule library database as the material lines look it up, every row read once per
// import (the resources and the components of composite resources alike). A resource that the
// library lacks is left out; a component that it lacks, or a lookup that cannot be prepared, ends
// the operation with no lines, after the statement failure report.
class ProjectResourceLibrary final : public ResourceLibrary {
public:
    explicit ProjectResourceLibrary(ProjectDatabases& databases) : databases_(databases) {}

    const ResourceRecord* Find(const std::string& code) override {
        auto& rows = databases_.ResourceRows();
        if (const auto found = rows.find(code); found != rows.end()) return &found->second;
        auto& missing = databases_.MissingResources();
        if (const auto known = missing.find(code); known != missing.end()) {
            prepared_ = true;
            failure_ = known->second;
            return nullptr;
        }
        SqliteStatement lookup = databases_.Library()->Prepare(ResourceLookupSql(), {code});
        if (!lookup.Step()) {
            // A lookup that could not be prepared is repeated and reported each time; a code the
            // library lacks is remembered with its report.
            prepared_ = lookup.Prepared();
            failure_ = StatementFailureText(lookup.PrepareResult(), *databases_.Library());
            if (prepared_ && lookup.Done()) missing.emplace(code, failure_);
            return nullptr;
        }
        const ProjectDbNames& n = ProjectNames();
        ResourceRecord row{lookup.TextByName(n.code),      lookup.TextByName(n.name),      lookup.TextByName(n.unit),
                           lookup.TextByName(n.basePrice), lookup.TextByName(n.infoPrice), lookup.TextByName(n.threeMaterials),
                           lookup.TextByName(n.materials), lookup.TextByName(n.mark)};
        return &rows.emplace(code, std::move(row)).first->second;
    }
    bool PassOverMissingResource() override {
        if (prepared_) return true;  // no such resource: no line
        Report();
        return false;
    }
    bool PassOverMissingComponent() override {
        Report();
        return false;
    }
    ComponentLines* KeptComponentLines() override { return &databases_.ComponentLines(); }
    // Whether a failure has been reported.
    bool Reported() const { return reported_; }

private:
    void Report() {
        ReportStatementFailure(failure_);
        reported_ = true;
    }

    ProjectDatabases& databases_;
    bool reported_ = false;
    bool prepared_ = true;  // of the last lookup that found nothing
    std::string failure_;   // its report, as the lookup left the library
};

}  // namespace

void BuildProjectMaterialLines(ProjectDatabases& databases, const TextList& resources,
                               const TextList& replacements, TextList& output, int level) {
    std::string key = MaterialLinesKey(resources, replacements, level);
    auto& composed = databases.ComposedMaterialLines();
    if (const auto kept = composed.find(key); kept != composed.end()) {
        output = kept->second;
        return;
    }
    ProjectResourceLibrary library(databases);
    output = ComposeMaterialLines(library, resources, replacements, level).value_or(TextList());
    // A list whose lines reported a failure is composed, and reported, again each time it comes.
    if (!library.Reported()) composed.emplace(std::move(key), output);
}

}  // namespace p2q
