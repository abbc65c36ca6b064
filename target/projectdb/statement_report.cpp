/*
 * Builds the failure line of a statement and hands it to a replaceable sink, or to standard output
 * when none is installed. The sink is one process-wide slot that stays in force until it is
 * replaced.
 */
#include "target/projectdb/statement_report.h"

#include <cstdio>
#include <utility>

#include "platform/text/codepage.h"

namespace p2q {

namespace {

StatementReportSink& InstalledSink() {
    static StatementReportSink sink;
    return sink;
}

void WriteToStandardOutput(const std::string& report) {
    const std::string utf8 = Utf8FromCp936(report);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

StatementReportSink SetStatementReportSink(StatementReportSink sink) {
    return std::exchange(InstalledSink(), std::move(sink));
}

std::string StatementFailureText(int prepareResult, const SqliteDatabase& database) {
    static const std::string head = "准备失败，错误码:"_cp;
    static const std::string reason = "，错误原因:"_cp;
    // Takes the connection's last error text now; a later SQLite call can change it, so build the
    // text right after the failure.
    return head + std::to_string(prepareResult) + reason + database.ErrorText() + "/n";
}

void ReportStatementFailure(int prepareResult, const SqliteDatabase& database) {
    ReportStatementFailure(StatementFailureText(prepareResult, database));
}

void ReportStatementFailure(const std::string& report) {
    if (InstalledSink()) {
        InstalledSink()(report);
    } else {
        WriteToStandardOutput(report);
    }
}

}  // namespace p2q
