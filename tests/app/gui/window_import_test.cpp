// The window with the real import command and the real rule-set detection, on a copy of the sample
// rule library and the sample source file: what the user sees from choosing the file to the
// completion message.

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QtTest>
#include <filesystem>

#include "app/gui/form_main.h"
#include "app/gui/pub_progress.h"
#include "app/gui/qt_text.h"
#include "app/gui/responsiveness_probe.h"
#include "tests/app/gui/gui_fakes.h"

using namespace p2q;
namespace fs = std::filesystem;

namespace {

const fs::path kBuild = P2Q_BINARY_DIR;

// A test folder holding a copy of the sample rule library (as the executable's folder) and of the
// sample source file: the import writes into both.
struct Installation {
    test::TempDir root;
    fs::path source = root / "源文件" / "办公楼.tdb";
    fs::path projects = root / "工程";

    Installation() {
        fs::copy(kBuild / "bin" / "定额_建筑2013", root / "定额_建筑2013", fs::copy_options::recursive);
        fs::copy(kBuild / "bin" / "定额_建筑2005", root / "定额_建筑2005", fs::copy_options::recursive);
        fs::create_directories(source.parent_path());
        fs::create_directories(projects);
        fs::copy_file(kBuild / "sample" / "办公楼.tdb", source);
    }
    std::string Folder() const { return SystemPath(root.path()) + kPathSeparator; }
};

// The commands that the program binds.
void Bind(FormMainSeams& seams) {
    seams.runImport = SpdSLClick;
    seams.detectRuleSet = DetectRuleSet;
}

std::unique_ptr<TFormMain> CreateReal(test::WindowHarness& h) {
    FormMainSeams seams = h.Seams();
    Bind(seams);
    return std::make_unique<TFormMain>(std::move(seams));
}

// Completion messages shown: information boxes "说明: 工程导入完成!" with the caption "说明".
int Completions(const test::WindowHarness& h) {
    int count = 0;
    for (const auto& message : h.messages.shown) {
        count += message.kind == "information" && message.text == "说明: 工程导入完成!"_cp &&
                 message.caption == "说明"_cp;
    }
    return count;
}

int Errors(const test::WindowHarness& h) {
    int count = 0;
    for (const auto& message : h.messages.shown) count += message.kind == "error";
    return count;
}

void UserPicks(QComboBox* combo, int index) {
    combo->setFocus();
    const Qt::Key key = index > combo->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
    while (combo->currentIndex() != index) QTest::keyClick(combo, key);
}

}  // namespace

class WindowImportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!fs::exists(kBuild / "bin" / "定额_建筑2013" / "建筑2013.DB") ||
            !fs::exists(kBuild / "sample" / "办公楼.tdb")) {
            QSKIP("the sample rule library or the sample source file is not built");
        }
    }
    void chooseDetectAndImportFromTheButtons();
    void unreadableSourceShowsTheErrorAndKeepsTheSelections();
    void reportsResponsivenessDuringAnImport();
    void windowsPathsAndRefusalsThroughTheRealCommand();
    void legacyRuleSetImportsIntoParadoxTables();
};

void WindowImportTest::chooseDetectAndImportFromTheButtons() {
    Installation installed;
    test::WindowHarness h;
    h.executableFolder = installed.Folder();
    h.fileAnswers = {SystemPath(installed.source)};
    auto form = CreateReal(h);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    UserPicks(form->CmbDeGz, 1);

    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    QCOMPARE(form->CmbDeGz->currentText(), QStringLiteral("建筑2013"));  // codes such as A1-12
    QCOMPARE(form->CmbVersion->currentText(), QStringLiteral("2014+"));

    form->CmbQdGcPath->setEditText(QString::fromStdString(installed.projects.string()));
    form->EditGcBh->setFocus();
    test::TypeCommitted(form->EditGcBh, QStringLiteral("办公楼一期"));
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);

    QCOMPARE(Completions(h), 1);
    QCOMPARE(Errors(h), 0);
    QVERIFY(fs::exists(installed.projects / "办公楼一期" / "工程库.DB"));
    QVERIFY(h.progress.calls.size() >= 3);
    QCOMPARE(h.progress.calls.front().mode, int(ProgressOpen));
    QCOMPARE(QtText(h.progress.calls.front().caption), QStringLiteral("正在导入,请稍候..."));
    QCOMPARE(h.progress.calls.back().mode, int(ProgressClose));

    // The same project number again: the command refuses with its message, and no completion.
    const std::size_t shownBefore = h.messages.shown.size();
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QVERIFY(h.messages.shown.size() > shownBefore);
    QCOMPARE(Completions(h), 1);
    QVERIFY(form->SpdLoad->isEnabled());
}

void WindowImportTest::unreadableSourceShowsTheErrorAndKeepsTheSelections() {
    test::TempDir folder;
    test::WriteFileBytes(folder / "坏.tdb", "this is no database");
    test::WindowHarness h;
    h.fileAnswers = {SystemPath(folder / "坏.tdb")};
    auto form = CreateReal(h);
    UserPicks(form->CmbDeGz, 1);

    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);

    QCOMPARE(h.messages.shown.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(h.messages.shown[0].kind), QStringLiteral("error"));
    QVERIFY(!h.messages.shown[0].text.empty());
    QCOMPARE(form->CmbDeGz->currentIndex(), 1);
    QCOMPARE(form->CmbVersion->currentIndex(), 1);
    QCOMPARE(form->EditGclFile->text(), QtText(SystemPath(folder / "坏.tdb")));
}

void WindowImportTest::reportsResponsivenessDuringAnImport() {
    Installation installed;
    test::WindowHarness h;
    h.executableFolder = installed.Folder();
    FormMainSeams seams = h.Seams();
    Bind(seams);
    seams.progress = nullptr;  // the real progress window and event loop
    seams.pump = nullptr;
    TFormMain form(std::move(seams));
    form.EditGclFile->setText(QString::fromStdString(installed.source.string()));
    form.CmbQdGcPath->setEditText(QString::fromStdString(installed.projects.string()));
    form.EditGcBh->setText(QStringLiteral("P1"));

    const Responsiveness measured =
        MeasureResponsiveness(form, [&] { QTest::mouseClick(form.SpdLoad, Qt::LeftButton); });

    qInfo().noquote() << "window during the sample import:" << FormatResponsiveness(measured);
    QCOMPARE(Completions(h), 1);
    QVERIFY(!PubProgress);
    // The figure is reported, not judged: the preparation before the first progress step is the
    // import command's, and on a busy machine its time varies.
    QVERIFY(measured.turns > 0);
}

// The installation's folder is drive C of a made-up Wine prefix: the user sees and types Windows
// paths, the files are written where they are.
void WindowImportTest::windowsPathsAndRefusalsThroughTheRealCommand() {
    Installation installed;
    test::WindowHarness h;
    h.drives = {{'C', SystemPath(installed.root.path())}};
    h.executableFolder = installed.Folder();
    h.fileAnswers = {SystemPath(installed.source)};
    auto form = CreateReal(h);
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    QCOMPARE(form->EditGclFile->text(), QStringLiteral("C:\\源文件\\办公楼.tdb"));

    const auto lastMessage = [&] {
        return h.messages.shown.empty() ? QString() : QtText(h.messages.shown.back().text);
    };
    struct Refused {
        QString savePath, number, message;
    };
    const Refused refusals[] = {
        {QString(), QStringLiteral("P1"), QStringLiteral("请选择清单工程保存路径!")},
        {QStringLiteral("C:\\没有"), QStringLiteral("P1"), QStringLiteral("请选择清单工程保存路径!")},
        {QStringLiteral("C:\\工程"), QString(), QStringLiteral("请输入清单文件名（工程号）!")},
        {QStringLiteral("C:\\工程"), QStringLiteral("..\\x"),
         QStringLiteral("文件名（工程号）“..\\x”不能用作工程文件夹名：文件名不能包含下列任何字符：\\ / : * ? \" < > |。\r\n"
                        "请重新输入文件名（工程号）！")},
    };
    for (const Refused& refused : refusals) {
        form->CmbQdGcPath->setEditText(refused.savePath);
        form->EditGcBh->setText(refused.number);
        QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
        QCOMPARE(lastMessage(), refused.message);
        QCOMPARE(QtText(h.messages.shown.back().caption), QStringLiteral("说明"));
        QVERIFY(fs::is_empty(installed.projects));
        QVERIFY(!fs::exists(installed.root / "x"));
    }
    QVERIFY(h.progress.calls.empty());

    form->CmbQdGcPath->setEditText(QStringLiteral("C:\\工程"));
    form->EditGcBh->setText(QStringLiteral("P1"));
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QCOMPARE(Completions(h), 1);
    QVERIFY(fs::exists(installed.projects / "P1" / "工程库.DB"));
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QCOMPARE(lastMessage(), QStringLiteral("文件名（工程号）： C:\\工程\\P1 已经存在，\r\n请重新输入文件名（工程号）或另选工程保存路径！"));
}

// Rule set 建筑2005 chosen over the detected one: the project is a pair of Paradox tables, and the
// legacy preparation's refusal names the folder as the user knows it.
void WindowImportTest::legacyRuleSetImportsIntoParadoxTables() {
    Installation installed;
    test::WindowHarness h;
    h.drives = {{'C', SystemPath(installed.root.path())}};
    h.executableFolder = installed.Folder();
    h.fileAnswers = {SystemPath(installed.source)};
    auto form = CreateReal(h);
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    UserPicks(form->CmbDeGz, 1);
    form->CmbQdGcPath->setEditText(QStringLiteral("C:\\工程"));
    form->EditGcBh->setText(QStringLiteral("P2005"));
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QCOMPARE(Completions(h), 1);
    QCOMPARE(Errors(h), 0);
    for (const char* file : {"001清单.DB", "001清单.MB", "001措施.DB", "001措施.MB", "000.GC"}) {
        QVERIFY2(fs::exists(installed.projects / "P2005" / file), file);
    }
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QCOMPARE(QtText(h.messages.shown.back().text),
             QStringLiteral("清单工程 C:\\工程\\P2005 已经存在，\r\n请重新输入清单文件名（工程号）！"));
    QCOMPARE(Completions(h), 1);
}

QTEST_MAIN(WindowImportTest)
#include "window_import_test.moc"
