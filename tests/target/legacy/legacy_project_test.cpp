// The preparation of a legacy project: every refusal in its order with its exact message, and the
// project it creates (template copies, 000.GC, the measures seed rows).

#include <gtest/gtest.h>

#include <functional>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "source/source_connection.h"
#include "target/legacy/legacy_project.h"
#include "tests/support/source_builder.h"
#include "tests/target/legacy/legacy_test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
using test::Cp;
using test::Sys;

// Starts each test from inputs that should pass every check: a small library, a save folder, a
// source file with one quota and the fields naming them. A test then breaks or changes just what
// it examines.
class Preparation : public ::testing::Test {
protected:
    // Also called by hand for each refusal case, after the temporary folder has been emptied, so
    // it has to recreate every file and set every field itself.
    void SetUp() override {
        test::MakeLegacyLibrary(library(), test::SmallLibrary());
        fs::create_directories(dir / "save");
        test::SourceFileLayout layout;
        layout.quotas = {{1, "01010012", Cp("人工场地平整"), "", std::nullopt, 10, "1"}};
        test::WriteSourceFile(dir / "source.tdb", layout);
        // Drops what an earlier case changed, such as a cleared project number or an unticked
        // import.
        fields = RouteInputs{};
        fields.sourceFile = Sys(dir / "source.tdb");
        fields.quantityBasis = Cp("定额");
        fields.savePath = Sys(dir / "save");
        fields.projectNumber = "P1";
        fields.ruleSet = RuleSet::Building2005;
        fields.ruleLibraryFolder = Sys(library());
        fields.projectFolder = Sys(project());
    }
    fs::path library() const { return dir / u8"定额_建筑2005"; }
    // Has to stay equal to the save path plus the project number set in SetUp; changing
    // `fields.projectNumber` alone does not move it.
    fs::path project() const { return dir / "save" / "P1"; }
    // Reads `fields` at the time of the call, so a test can alter them right up to this point. The
    // source is pointed at its file here because a case may have changed the path.
    bool Prepare() {
        source.SetFile(fields.sourceFile);
        return PrepareLegacyProject(fields, source, recorder);
    }

    test::TempDir dir;
    RouteInputs fields;
    SourceConnection source;
    test::RecordingUi recorder;
};

TEST_F(Preparation, RefusesInTheOrderOfItsChecksWithTheirMessages) {
    const std::string lib = test::Utf8(dir / u8"定额_建筑2005");
    const std::string from = test::Utf8(dir / "save" / u8"定额_建筑2005");
    // The text shared by the five cases whose message tells the user where to copy a file from:
    // the folder of the library's name under the save path. A missing DeHuansuan.ini gets a
    // shorter message without that hint, so its case spells the text out.
    const auto missing = [&](const char* what) {
        return "说明: " + lib + "\r\n缺少" + what + "文件！请把\r\n" + from + "\r\n目录中的" + what + "文件复制到此文件夹！";
    };
    struct Case {
        const char* name;
        // Runs inside the loop, after SetUp has restored the files and fields; run any earlier,
        // its damage would be undone.
        std::function<void()> arrange;
        std::string message;
    };
    // The order of the entries is the expected order of the checks. A new case belongs at the
    // place of its check, and the index 2 used in the loop must keep pointing at "project exists".
    const std::vector<Case> cases = {
        {"save path missing", [&] { fields.savePath = Sys(dir / "nowhere"); }, "说明: 请选择清单工程保存路径!"},
        {"no project number", [&] { fields.projectNumber.clear(); }, "说明: 请输入清单文件名（工程号）!"},
        {"project exists", [&] { fs::create_directories(project()); },
         "说明: 清单工程 " + project().string() + " 已经存在，\r\n请重新输入清单文件名（工程号）！"},
        {"no source file", [&] { fields.sourceFile = Sys(dir / "none.tdb"); }, "说明: PKPM工程量接口文件不存在(*.tdb)，请选择！"},
        {"other basis", [&] { fields.quantityBasis = "x"; }, "说明: 请选择工程量规则！"},
        {"nothing ticked", [&] { fields.importItems = false; }, "说明: 请勾选[导入到分部分项]、[导入到算式工程量]!"},
        {"quota memos", [&] { fs::remove(library() / u8"定额库.MB"); }, missing("定额库")},
        {"resources", [&] { fs::remove(library() / u8"资源库.DB"); }, missing("资源库")},
        {"item memos", [&] { fs::remove(library() / u8"项目库.MB"); }, missing("项目库")},
        {"template memos", [&] { fs::remove(library() / u8"001清单.MB"); }, missing("001清单")},
        {"settings", [&] { fs::remove(library() / "Setup.ini"); }, missing("Setup.ini")},
        {"mix settings", [&] { fs::remove(library() / "DeHuansuan.ini"); }, "说明: " + lib + "\r\n缺少DeHuansuan.ini文件！"},
        {"no result table",
         [&] {
             test::SourceFileLayout none;
             none.withBillTable = none.withQuotaTable = false;
             test::WriteSourceFile(dir / "source.tdb", none);
         },
         "说明: PKPM工程量清单和定额结果不存在！"},
    };
    // Each case also breaks every later check, so the first failing check is the one that speaks.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        SetUp();
        // With i = 4, for example, the basis, the ticks, six library files and the result tables
        // are all wrong while cases 0 to 3 pass, so only the message about the basis may appear.
        for (std::size_t j = i; j < cases.size(); ++j) {
            if (j != 2) cases[j].arrange();  // an existing project folder would hide the later checks' effect
        }
        // The folder exists in this one pass only, which lets the last expectation of the loop
        // demand its absence in all the others.
        if (i == 2) cases[2].arrange();
        recorder.messages.clear();
        EXPECT_FALSE(Prepare());
        // Comparing the whole list also proves that checking stops after the first refusal: a
        // second message would fail here.
        EXPECT_EQ(recorder.messages, (std::vector<std::string>{cases[i].message}));
        // A refusal must not create the project folder; in case 2 it is the test's own folder that
        // is still there.
        EXPECT_EQ(fs::exists(project()), i == 2);
    }
}

TEST_F(Preparation, CreatesBothTablesFromTheTemplateTheArchiveAndTheSeedRows) {
    test::WriteFileBytes(library() / u8"001清单.VAL", "checks");  // every file of the template is copied
    fields.importItems = false;
    fields.importFormulas = true;  // only 导入到算式工程量: the project is still created
    ASSERT_TRUE(Prepare()) << (recorder.messages.empty() ? "" : recorder.messages[0]);
    EXPECT_TRUE(recorder.messages.empty());
    for (const char* name : {"001清单.DB", "001清单.MB", "001清单.VAL", "001措施.DB", "001措施.MB", "001措施.VAL", "000.GC"}) {
        EXPECT_TRUE(fs::exists(project() / test::PathOf(name))) << name;
    }
    // The archive is stored in code page 936 and decoded for the comparison, which is exact: key
    // order, CRLF line ends and the empty 工程编号 all count.
    EXPECT_EQ(Utf8FromCp936(test::ReadFileBytes(project() / "000.GC")),
              "[工程版本]\r\n工程版本=V2010\r\n[工程档案]\r\n工程号=P1\r\n工程编号=\r\n计价规范=广西2008清单计价规范\r\n"
              "定额规则=建筑2005\r\n资源编码=2013编码\r\n计价方式=清单\r\n编制类别=预算\r\n");
    // The seed rows go into 001措施 alone, although both tables are copies of the same template.
    EXPECT_TRUE(test::ReadTable(project(), "001清单", {"编号"}).empty());
    EXPECT_EQ(test::ReadTable(project(), "001措施", {"编号", "名称", "单位", "工程量", "标志"}),
              (std::vector<std::string>{"1|通用措施项目|∅|∅|部", "1.1|安全文明施工|项|1|项", "2.1|混凝土模板及支架|项|1|项",
                                        "2.2|脚手架|项|1|项", "2.3|垂直运输机械|项|1|项"}));
}

// How the pieces of a seed entry reach the fields: by name, letter case ignored; the first text
// of a field named twice; "Mark" into 标志 only when the table has both fields.
TEST_F(Preparation, StoresSeedPiecesByTheFieldsTheTableHas) {
    struct Case {
        const char* name;
        std::vector<std::string> extraFields;
        std::string entry;
        std::string expected;  // 编号|名称|标志
    };
    // In "1=名称=甲;编号=1;名称=乙" the leading 1 is the entry's key. The rest splits at ";" into
    // field=text pieces: 甲 is stored, 编号 becomes 1, and 乙 is dropped because 名称 already has its
    // text. An empty entry still yields a row, with all its fields empty.
    const std::vector<Case> cases = {
        {"Mark without a field Mark", {}, "1=编号=9;Mark=部", "9|∅|∅"},
        {"Mark with both fields", {"Mark:A:10"}, "1=编号=9;Mark=部", "9|∅|部"},
        {"an empty entry", {}, "1=", "∅|∅|∅"},
        {"a field named twice, letter case ignored", {}, "1=名称=甲;编号=1;名称=乙", "1|甲|∅"},
        {"unknown fields and pieces without =", {}, "1=无此字段=x;编号=2;孤立", "2|∅|∅"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case created this folder, and an existing project is refused.
        fs::remove_all(project());
        test::LegacyLibraryContents contents = test::SmallLibrary();
        for (const auto& field : c.extraFields) contents.billTemplate.fields.push_back(field);
        // Replaces the whole of Setup.ini, so this entry is the only seed and exactly one row is
        // expected.
        contents.setupIni = "[001措施_自动写入内容]\n" + c.entry + "\n";
        fs::remove_all(library());
        test::MakeLegacyLibrary(library(), contents);
        ASSERT_TRUE(Prepare());
        EXPECT_EQ(test::ReadTable(project(), "001措施", {"编号", "名称", "标志"}), std::vector<std::string>{c.expected});
    }
}

TEST_F(Preparation, ASeedTextThatAFieldCannotTakeIsAnErrorNamingTableFieldAndText) {
    test::LegacyLibraryContents contents = test::SmallLibrary();
    // 编号 can take its text, but 一项 is no number for 工程量.
    contents.setupIni = "[001措施_自动写入内容]\n1=编号=1;工程量=一项\n";
    fs::remove_all(library());
    test::MakeLegacyLibrary(library(), contents);
    // Unlike the refusals, which return false and leave a message with the recorder, this failure
    // arrives as an exception. It is caught by hand so that its text, in code page 936, can be
    // searched.
    try {
        Prepare();
        FAIL() << "no error";
    } catch (const Error& error) {
        const std::string message = Utf8FromCp936(error.what());
        for (const char* part : {"001措施.DB", "工程量", "一项"}) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

TEST_F(Preparation, AKeyedTemplateIsRefusedNamingTheTemplateBeforeAnythingIsCreated) {
    if (!test::HaveFixtures()) GTEST_SKIP() << "fixtures folder ../shared/fixtures is absent";
    // A table with a primary index in the template's place.
    for (const char* extension : {".DB", ".PX"}) {
        // `copy_file` without options fails on an existing target, so the library's own file goes
        // first; removing a file that is not there does no harm.
        fs::remove(library() / (u8"001清单" + fs::path(extension).u8string()));
        fs::copy_file(test::FixturesDir() / "paradox" / "customer" / ("CUSTOMER" + std::string(extension)),
                      library() / (u8"001清单" + fs::path(extension).u8string()));
    }
    try {
        Prepare();
        FAIL() << "no error";
    } catch (const Error& error) {
        const std::string message = Utf8FromCp936(error.what());
        EXPECT_NE(message.find(test::Utf8(library() / u8"001清单.DB")), std::string::npos) << message;
        EXPECT_NE(message.find("带主键"), std::string::npos) << message;
    }
    // The key has to be noticed before the project folder is made, or a failed run would block the
    // next one with "already exists".
    EXPECT_FALSE(fs::exists(project()));
}

}  // namespace
}  // namespace p2q
