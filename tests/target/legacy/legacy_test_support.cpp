/*
 * Builds Paradox tables and a small rule library on disk for tests, reads tables back as
 * comparable text rows, and records what the code under test shows. Text is UTF-8 on the test's
 * side: Cp and Stored turn it into code page 936 on the way into a table or ini file, and
 * ReadTable and RecordingUi turn it back on the way out. A test usually takes SmallLibrary,
 * changes the contents it cares about and hands them to MakeLegacyLibrary, which writes the tables
 * through MakeTable and the ini files through WriteIni.
 */
#include "tests/target/legacy/legacy_test_support.h"

#include <stdexcept>

#include "platform/fs/fs.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/codepage.h"

namespace p2q::test {
namespace fs = std::filesystem;

std::string Sys(const fs::path& path) { return SystemPath(path); }
std::string Cp(const std::string& utf8) { return Cp936FromUtf8(utf8); }

namespace {

// A letter outside this list throws, so a mistyped definition ends the test instead of making a
// table with another column type.
ParadoxType TypeOfLetter(char letter) {
    switch (letter) {
        case 'A': return ParadoxType::Alpha;
        case 'N': return ParadoxType::Number;
        case '$': return ParadoxType::Currency;
        case 'S': return ParadoxType::Short;
        case 'I': return ParadoxType::Long;
        case 'L': return ParadoxType::Logical;
        case 'D': return ParadoxType::Date;
        case 'M': return ParadoxType::Memo;
        default: throw std::runtime_error(std::string("no field type ") + letter);
    }
}

// "材料:M:24" gives the name 材料, type Memo and size 24; "基价:N" has no second colon, so its size
// stays 0. The definition must hold at least one colon, and just the one character after it is
// read as the type.
ParadoxField FieldOf(const std::string& definition) {
    const auto colon = definition.find(':');
    const auto second = definition.find(':', colon + 1);
    ParadoxField field{Cp(definition.substr(0, colon)), TypeOfLetter(definition.at(colon + 1)), 0};
    if (second != std::string::npos) field.size = static_cast<std::uint16_t>(std::stoi(definition.substr(second + 1)));
    return field;
}

// Each "\n" gains a "\r", so callers write bare "\n"; a text that already held "\r\n" would end up
// with two carriage returns. Going byte by byte is sound because no UTF-8 multi-byte character
// contains the byte of "\n".
std::string Stored(const std::string& utf8) {
    std::string text;
    for (char c : utf8) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return Cp(text);
}

std::string Readable(std::string text) {
    const auto replace = [&text](const std::string& from, const std::string& to) {
        // The search resumes behind the inserted text, so a replacement is not searched again and
        // the loop ends.
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    };
    replace("\xEE\x80\xAF", "¦");
    replace("\r\n", "⏎");
    return text;
}

void WriteIni(const fs::path& file, const std::string& utf8) { WriteFileBytes(file, Stored(utf8)); }

}  // namespace

// The table is created first and then opened for its rows. Values go in by position, so a row must
// follow the order of contents.fields; a row shorter than the fields leaves the last ones unset.
void MakeTable(const fs::path& folder, const std::string& table, const TableContents& contents) {
    std::vector<ParadoxField> fields;
    for (const auto& definition : contents.fields) fields.push_back(FieldOf(definition));
    CreateParadoxTable(Sys(folder), Cp(table), fields);
    ParadoxTable written = ParadoxTable::Open(Sys(folder), Cp(table));
    for (const auto& row : contents.rows) {
        written.Append();
        for (std::size_t i = 0; i < row.size(); ++i) written.SetText(static_cast<int>(i), Stored(row[i]));
        written.Post();
    }
}

// Here fields are bare names, not "name:TYPE" definitions, and they decide which columns appear
// and in what order.
std::vector<std::string> ReadTable(const fs::path& folder, const std::string& table, const std::vector<std::string>& fields) {
    ParadoxTable read = ParadoxTable::Open(Sys(folder), Cp(table));
    std::vector<std::string> rows;
    for (read.First(); !read.Eof(); read.Next()) {
        std::string row;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) row += "|";
            // NULL is asked for before the text, so a row with the values 01 and NULL reads "01|∅"
            // and a failed comparison shows which field was NULL.
            row += read.IsNull(Cp(fields[i])) ? "∅" : Readable(Utf8FromCp936(read.Text(Cp(fields[i]))));
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> BillTemplateFields() {
    return {"编号:A:30",   "名称:A:200",   "单位:A:20",   "工程量:N",   "算式工程量:M:40", "材料:M:40",   "标志:A:10",
            "取费信息:A:40", "基价:N",     "定额人工费:N", "定额材料费:N", "定额机械费:N",     "人工费:N",    "材料费:N",
            "机械费:N",    "综合费:N",     "附加费:N",    "附注信息:M:30"};
}

LegacyLibraryContents SmallLibrary() {
    LegacyLibraryContents contents;
    // Some rows are there for edge cases: 18010001 lists a component 99999999 that has no row
    // here, P050002 uses 04030001 at only 0.0005, and P010001 is a mix without components.
    contents.resources = {
        {"材料编号:A:20", "材料名称:A:60", "单位:A:10", "基价:N", "信息价:N", "三材:A:10", "材料:M:24", "标志:A:10"},
        {
            {"00010001", "综合人工", "工日", "45", "62", "", "", "人工"},
            {"00010003", "机上人工", "工日", "45", "62", "", "", "人工"},
            {"04010001", "水泥 32.5", "kg", "0.28", "0.33", "水泥", "", "材料"},
            {"04030001", "中砂", "m3", "48", "75", "", "", "材料"},
            {"34110003", "电", "kW·h", "0.68", "0.75", "", "", "材料"},
            {"13050001", "内墙乳胶漆", "kg", "13", "16", "", "", "主材"},
            {"18010001", "排气扇", "台", "210", "245", "", "34110003=0.20\n99999999=1", "设备"},
            {"99060001", "灰浆搅拌机", "台班", "96", "103", "", "00010003=1\n34110003=8.61", "机械"},
            {"P010001", "灰土 3:7", "m3", "58", "72", "", "", "配比"},
            {"P050001", "现浇砼 GD40 C15 水泥32.5", "m3", "172.4", "218", "", "04010001=257\n04030001=0.50", "配比"},
            {"P050002", "现浇砼 GD40 C20 水泥32.5", "m3", "184.1", "231", "", "04010001=311\n04030001=0.0005", "配比"},
            {"P050004", "现浇砼 GD40 C30 水泥42.5", "m3", "208.5", "258", "", "04010001=375", "配比"},
            {"88010001", "水泥砂浆 M5", "m3", "147.2", "186", "", "04010001=220", "配比"},
            {"88010003", "水泥砂浆 M10", "m3", "170.3", "211", "", "04010001=303", "配比"},
        }};
    // In each row 基价1 is the sum of the three costs beside it, as in 817.2 + 1917.08 + 119.04 =
    // 2853.32 for 01040018; keep that when changing prices. The same quota has two units, two
    // quantities of 00010001 marked /1 and /2, and a material line with a class as third part.
    contents.quotas = {
        {"定额编号:A:20", "定额名称:A:60", "单位:A:20", "基价1:N", "基价2:N", "人工费1:N", "材料费1:N", "机械费1:N",
         "综合费:N", "附加费:N", "材料:M:24"},
        {
            {"01010012", "人工场地平整", "100m2 ", "144", "158", "144", "0", "0", "40.32", "2.16", "00010001=3.20"},
            {"01030001", "砖基础 水泥砂浆M5", "10m3", "2182.75", "2182.75", "538.65", "1606.66", "37.44", "161.31",
             "32.74", "00010001=11.97\n88010001=2.36\n99060001=0.39"},
            {"01040018", "现浇砼 矩形柱 C20", "10m3|m3", "2853.32", "2900", "817.2", "1917.08", "119.04", "262.15", "42.8",
             "00010001/1=18.16\n00010001/2=19.90\nP050002=9.86\n18010001=1\n13050001=2=材料"},
            {"01090001", "外脚手架", "100m2", "569.36", "569.36", "332.1", "192.26", "45", "105.59", "8.54", "00010001=7.38"},
            {"01110001", "矩形柱模板", "100m2", "1548.45", "1548.45", "875.7", "567.75", "105", "274.6", "23.23", "00010001=19.46"},
            {"02050200", "内墙面乳胶漆", "100m2", "674.55", "674.55", "306", "368.55", "0", "85.68", "10.12", "13050001=28.35"},
            {"02070001", "装饰外脚手架", "100m2", "300", "300", "210", "90", "0", "58.8", "4.5", "00010001=4.20"},
        }};
    // The rows give three values for four fields, so 工程内容 is left unset.
    contents.items = {{"项目编号:A:12", "项目名称:A:60", "单位:A:20", "工程内容:M:20"},
                  {{"010101001", "平整场地", "m2"}, {"010402001", "矩形柱", "m3|根"}, {"020507001", "刷喷涂料", "m2"}}};
    // The template has fields but no rows.
    contents.billTemplate = {BillTemplateFields(), {}};
    // The key ends at the first "="; what follows is a list of name=value pieces parted by ";".
    // The first entry is a heading (部) without unit or quantity, the others are 项.
    contents.setupIni =
        "[001措施_自动写入内容]\n"
        "1=编号=1;名称=通用措施项目;标志=部\n"
        "2=编号=1.1;名称=安全文明施工;单位=项;工程量=1;标志=项\n"
        "3=编号=2.1;名称=混凝土模板及支架;单位=项;工程量=1;标志=项\n"
        "4=编号=2.2;名称=脚手架;单位=项;工程量=1;标志=项\n"
        "5=编号=2.3;名称=垂直运输机械;单位=项;工程量=1;标志=项\n";
    // The keys P05, GD40, C15 and 水泥32.5 also occur in the code and name of the mix P050001, so
    // these sections and the resource rows have to be changed together.
    contents.mixIni =
        "[砼类型]\nP05=A=0\n8801=M=0\n[石径]\nGD40=C=1\n[砼]\nC15=1=2\nC20=2=2\nC30=4=2\nM5=6=2\nM10=8=2\n"
        "[水泥]\n水泥32.5=A=3\n水泥42.5=B=3\n[石子]\n[材料]\n水泥砂浆=S=5\n[砂子]\n";
    return contents;
}

// The folder comes first because the tables and ini files are written into it; missing parents are
// made too, and a folder that exists is accepted.
void MakeLegacyLibrary(const fs::path& folder, const LegacyLibraryContents& contents) {
    fs::create_directories(folder);
    MakeTable(folder, "定额库", contents.quotas);
    MakeTable(folder, "资源库", contents.resources);
    MakeTable(folder, "项目库", contents.items);
    MakeTable(folder, "001清单", contents.billTemplate);
    WriteIni(folder / "Setup.ini", contents.setupIni);
    WriteIni(folder / "DeHuansuan.ini", contents.mixIni);
}

void RecordingUi::InformationBox(const std::string& text, const std::string& caption) {
    messages.push_back(Utf8FromCp936(caption) + ": " + Utf8FromCp936(text));
}
void RecordingUi::PlainMessage(const std::string& text) { messages.push_back(Utf8FromCp936(text)); }
void RecordingUi::ErrorMessage(const std::string& text) { messages.push_back(Utf8FromCp936(text)); }

// Caption, label and base are not recorded, and a mode other than these three leaves no entry.
// Opening with a maximum of 12 gives "open 12".
void RecordingUi::ShowProgress(const std::string&, const std::string&, int, int maximum, int position, int mode) {
    if (mode == ProgressOpen) progress.push_back("open " + std::to_string(maximum));
    if (mode == ProgressStep) progress.push_back("step " + std::to_string(position));
    if (mode == ProgressClose) progress.push_back("close");
}

}  // namespace p2q::test
