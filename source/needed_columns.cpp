/*
 * Keeps the column lists of the two imports as constants and checks a source table against one of
 * them, through a lookup that can itself read the file and load the table.
 */
#include "source/needed_columns.h"

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "source/statements.h"

namespace p2q {

const std::vector<std::string>& BillImportColumns() {
    static const std::vector<std::string> columns = {"id", "QDH", "DEH", "MC", "SM", "DEHuansuan", "XL", "LCH"};
    return columns;
}

const std::vector<std::string>& QuotaImportColumns() {
    static const std::vector<std::string> columns = {"DEH", "MC", "Mark", "DEHuansuan", "XL", "LCH"};
    return columns;
}

void RequireSourceColumns(SourceConnection& connection, const char* table, const std::vector<std::string>& columns) {
    const MirrorTable* loaded = connection.Table(table);
    if (!loaded) {
        throw Error(ErrorKind::NotFound, "源文件中没有表 "_cp + table + "（源文件 "_cp + connection.File() + "）"_cp);
    }
    for (const std::string& column : columns) {
        if (!loaded->Column(column)) {
            throw Error(ErrorKind::NotFound, "表 "_cp + table + " 中没有列 "_cp + column + "（源文件 "_cp +
                                                 connection.File() + "）"_cp);
        }
    }
    // Runs last: XL is in both lists, so with either of them a table without it has already ended
    // in the error for a missing column.
    CheckQuantityColumn(connection, table);
}

}  // namespace p2q
