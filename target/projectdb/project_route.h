#pragma once
// The project-database route (rule set "建筑2013") behind the route interface: the project is the
// SQLite file 工程库.DB in the project folder, the libraries are read from 建筑2013.DB in the rule
// library folder. Both databases are open from a successful Prepare() to Close().

#include "target/projectdb/project_databases.h"
#include "target/route.h"

namespace p2q {

class ProjectDbRoute final : public Route {
public:
    ProjectDbRoute(RouteInputs inputs, SourceQueries& source, Ui& ui);

    // CreateProjectDatabase: checks, lays out the folder, opens both databases, seeds 措施表.
    bool Prepare() override;
    // CodeProjectMixes: adds and fills PbVa in 资源库 when it is missing.
    void CodeMixes() override;
    // ImportProjectByBill / ImportProjectByQuota, reading the rule library in one transaction; what
    // was read from it is then let go of with turns of the message pump.
    ImportResult ImportByBill() override;
    ImportResult ImportByQuota() override;
    // CloseProjectDatabases: the rule library database, then the project database.
    void Close() noexcept override;

private:
    void LetGoOfReads();

    RouteInputs inputs_;
    SourceQueries& source_;
    Ui& ui_;
    ProjectDatabases databases_;
};

}  // namespace p2q
