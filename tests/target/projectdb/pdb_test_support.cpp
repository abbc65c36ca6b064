/*
 * Builds the SQLite files and rule library folders that tests run against, reads rows back for
 * comparison, and collects messages and failure reports. A failed open or failed fixture SQL
 * becomes an exception, so a broken fixture stops the test where it is built; MakeRuleLibrary
 * relies on this for both of its databases. The QueryRows forms all end in the one on a raw
 * sqlite3 handle. SQL and results are UTF-8, while the settings files written and the messages
 * received are code page 936, so text is converted at those borders.
 */
#include "tests/target/projectdb/pdb_test_support.h"

#include <stdexcept>

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "tests/support/test_support.h"

namespace p2q::test {

void MakeDatabase(const std::filesystem::path& file, const std::string& sqlUtf8) {
    sqlite3* db = nullptr;
    if (sqlite3_open(Utf8(file).c_str(), &db) != SQLITE_OK) {
        // sqlite3_open usually leaves a handle even when it fails, so this path must close it too;
        // closing null does nothing.
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + file.string());
    }
    char* error = nullptr;
    const int result = sqlite3_exec(db, sqlUtf8.c_str(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases the buffer; the throw waits until the connection is
    // closed.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (result != SQLITE_OK) throw std::runtime_error("fixture SQL failed: " + message);
}

Rows QueryRows(sqlite3* db, const std::string& sqlUtf8) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sqlUtf8.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("query failed: ") + sqlite3_errmsg(db));
    }
    Rows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // SQLite returns a null pointer for NULL and decimal text for integers, so expected
            // rows are written as strings, such as "3". The pointer lasts only until the next
            // step; push_back copies the text.
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

Rows QueryRows(const SqliteDatabase* db, const std::string& sqlUtf8) { return QueryRows(db->Handle(), sqlUtf8); }

Rows QueryRows(const std::filesystem::path& file, const std::string& sqlUtf8) {
    sqlite3* db = nullptr;
    // Read-only without the create flag: a missing file is an error here, not a new empty
    // database.
    if (sqlite3_open_v2(Utf8(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    try {
        Rows rows = QueryRows(db, sqlUtf8);
        sqlite3_close(db);
        return rows;
    } catch (...) {
        // QueryRows throws on SQL that does not prepare, so the connection is closed here before
        // the exception travels on.
        sqlite3_close(db);
        throw;
    }
}

const char* const kLibrarySchemaSql = R"(
create table 资源库(Sort integer, 编号 text, 名称 text, 单位 text, 基价 text, 信息价 text, 三材 text,
                    材料 text, Mark text);
create table 定额库(编号 text, 名称 text, 单位 text, 基价1 text, 基价2 text, 人工费1 text, 材料费1 text,
                    机械费1 text, 材料 text, 取费信息 text);
create table 项目库(编号 text, 名称 text, 单位 text);
)";

const char* const kProjectSchemaSql = R"(
create table 清单表(Sort integer, 编号 text, 名称 text, 单位 text, 工程量 text, 算式工程量 text, 材料 text,
                    Mark text, 取费信息 text, 基价 text, 定额人工费 text, 定额材料费 text, 定额机械费 text,
                    人工费 text, 材料费 text, 机械费 text);
create table 措施表(Sort integer, 编号 text, 名称 text, 单位 text, 工程量 text, 算式工程量 text, 材料 text,
                    Mark text, 取费信息 text, 基价 text, 定额人工费 text, 定额材料费 text, 定额机械费 text,
                    人工费 text, 材料费 text, 机械费 text);
)";

void MakeRuleLibrary(const std::filesystem::path& folder, const std::string& librarySql,
                     const std::string& setupIniUtf8) {
    std::filesystem::create_directories(folder);
    // The schema comes first because `librarySql` may insert into its tables.
    MakeDatabase(folder / u8"建筑2013.DB", std::string(kLibrarySchemaSql) + librarySql);
    MakeDatabase(folder / u8"工程库.DB", kProjectSchemaSql);
    WriteFileBytes(folder / "000.GC",
                   Cp936FromUtf8("[工程版本]\r\n工程版本=V2013\r\n[工程档案]\r\n工程名称=样例工程\r\n"
                                 "工程号=\r\n定额规则=建筑2013\r\n"));
    WriteFileBytes(folder / "Setup.ini", Cp936FromUtf8(setupIniUtf8));
}

std::string SystemPathOf(const std::filesystem::path& path) { return SystemPath(path); }

void RecordingMessages::InformationBox(const std::string& text, const std::string&) {
    messages.push_back(Utf8FromCp936(text));
}
void RecordingMessages::PlainMessage(const std::string& text) { messages.push_back(Utf8FromCp936(text)); }
void RecordingMessages::ErrorMessage(const std::string& text) { messages.push_back(Utf8FromCp936(text)); }

// The sink holds `this`, which is why the class cannot be copied. `text` is declared before
// `previous_`, so it exists once the sink is installed.
ReportCapture::ReportCapture()
    : previous_(SetStatementReportSink([this](const std::string& report) { text += report; })) {}

// Puts the earlier sink back, so nested captures must end in reverse order.
ReportCapture::~ReportCapture() { SetStatementReportSink(std::move(previous_)); }

}  // namespace p2q::test
