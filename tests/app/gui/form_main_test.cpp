// The main window with recorders and fakes in place of the dialogs, the detection and the import.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QtTest>

#include "app/gui/form_main.h"
#include "app/gui/pub_progress.h"
#include "app/gui/qt_text.h"
#include "platform/error.h"
#include "tests/app/gui/gui_fakes.h"

using namespace p2q;
using p2q::test::FakeDrive;
using p2q::test::WindowHarness;

namespace {

// Returns the item texts in list order, so comparing with an expected list checks the order and
// the count as well as the wording.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// Picks an item of a drop-down list the way the user does: focus on it, arrow keys.
void UserPicks(QComboBox* combo, int index) {
    // Key presses make the combo box emit its user-driven signal, activated, which setCurrentIndex
    // does not. A handler connected to that signal would stay silent if the tests set the index
    // directly.
    combo->setFocus();
    // The direction is chosen once, before the loop. If the item is already current, no key is
    // sent and no handler runs. The index must exist in the list: an arrow key at the end of the
    // list moves nothing, so the loop would not finish.
    const Qt::Key key = index > combo->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
    while (combo->currentIndex() != index) QTest::keyClick(combo, key);
}

// Sets the rule set and leaves the other fields of the guess at their defaults. The index is the
// one used by CmbDeGz, so 1 stands for "建筑2005".
RuleSetGuess Guess(int index) {
    RuleSetGuess guess;
    guess.ruleSet = RuleSetAt(index);
    return guess;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot with the same name. Each test builds its own harness and window, so none depends on what
// another one selected or recorded. The harness is declared before the window because the window
// holds pointers and callbacks into it and has to be destroyed first.
class FormMainTest : public QObject {
    Q_OBJECT

private slots:
    void layoutOfTheControls_data();
    void layoutOfTheControls();
    void defaultsAfterStartUp();
    void focusStartsOnTheProjectNumberAndTabFollowsTheDesignedOrder();
    void outerSizeIsTheDesignedOneWhateverTheFrame();
    void savePathsAfterStartUp_data();
    void savePathsAfterStartUp();
    void versionAndRuleSetPicksKeepTheSavePathInStep();
    void clearButtonsAndRebarBrowse();
    void detectionSetsRuleSetVersionAndSavePath_data();
    void detectionSetsRuleSetVersionAndSavePath();
    void cancelledSourceDialogChangesNothing();
    void detectionErrorIsShownAndChangesNoSelection();
    void folderChooserInsertsTheChosenFolderFirst();
    void importRunsWithTheWindowsFields();
    void clickDuringAnImportDoesNothing();
    void errorEndingAnImportIsShownAndTheWindowStaysUsable();
    void closingDuringAnImportWaitsForItsEnd();
    void filesAreShownInWindowsFormAndDialogsOpenWhereTheLastFileWas();
    void savePathFieldShowsWhichVersionIsSelected();
    void busyCursorOverTheWindowWhileAnImportRuns();
};

void FormMainTest::layoutOfTheControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // The row name doubles as the object name that the test looks up, so a misspelt name fails at
    // the lookup. Text and hint are UTF-8 literals and default to empty.
    const auto row = [](const char* name, QRect geometry, const char* text = "", const char* hint = "") {
        QTest::newRow(name) << QString::fromLatin1(name) << geometry << QString::fromUtf8(text)
                            << QString::fromUtf8(hint);
    };
    // Positions are relative to the parent widget. The three areas stack without gaps: 153 + 160 =
    // 313 is the top of Panel1, and 313 + 50 = 363 is the client height checked in
    // defaultsAfterStartUp.
    row("GroupBox1", {0, 0, 556, 153}, "源文件路径（PKPM算量钢筋软件）");
    row("EditGclFile", {160, 24, 265, 21});
    row("SpeedButton2", {430, 21, 23, 22}, "", "选择工程量目录");
    row("SpeedButton4", {456, 21, 60, 22}, "清 空");
    row("EditGjFile", {160, 58, 265, 21});
    row("SpeedButton1", {430, 52, 23, 22}, "", "选择工程量目录");
    row("SpeedButton5", {455, 52, 60, 22}, "清 空");
    row("CmbDeGz", {160, 86, 267, 21});
    row("CmbGclGz", {160, 116, 267, 21});
    row("GroupBox2", {0, 153, 556, 160}, "目标文件路径（Quelo清单计价软件）");
    row("CmbVersion", {160, 22, 272, 21});
    row("CmbQdGcPath", {160, 52, 272, 21});
    row("SpbSelPath", {433, 50, 23, 22}, "", "选择目录");
    row("EditGcBh", {159, 83, 270, 21});
    row("CheckBox1", {169, 123, 128, 17}, "导入到分部分项");
    row("CheckBox2", {316, 123, 139, 17}, "导入到算式工程量");
    row("Panel1", {0, 313, 556, 50});
    row("SpdLoad", {302, 10, 72, 28}, "导 入");
    // Two spaces here, one in "导 入" and "清 空": captions are compared exactly, so spacing counts.
    row("SpeedButton3", {428, 10, 72, 28}, "关  闭");
}

void FormMainTest::layoutOfTheControls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    WindowHarness h;
    auto form = h.Create();
    // findChild searches the whole tree by object name, which also reaches the controls inside the
    // group boxes and the panel. Renaming an object breaks the lookup even if the member keeps its
    // name.
    auto* widget = form->findChild<QWidget*>(name);
    QVERIFY(widget);
    // The window is not shown here, so the geometry must already be in place once the constructor
    // returns.
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->toolTip(), hint);
    // The text column is checked for group boxes and buttons, check boxes included. For edit
    // fields, combo boxes and the panel it is left empty and not compared.
    if (auto* box = qobject_cast<QGroupBox*>(widget)) QCOMPARE(box->title(), text);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), text);
    if (auto* tool = qobject_cast<QToolButton*>(widget)) {
        // Without a focus policy of NoFocus, clicking a tool button could take the focus from the
        // field the user is working in.
        QCOMPARE(tool->focusPolicy(), Qt::NoFocus);
        // Buttons with a hint carry a picture, and so does SpdLoad, which has no hint. The
        // remaining tool buttons, SpeedButton3, SpeedButton4 and SpeedButton5, must have no icon
        // at all.
        const bool hasGlyph = !hint.isEmpty() || name == QLatin1String("SpdLoad");
        QCOMPARE(!tool->icon().isNull(), hasGlyph);
    }
}

void FormMainTest::defaultsAfterStartUp() {
    WindowHarness h;
    auto form = h.Create();
    QCOMPARE(form->size(), QSize(556, 363));
    // The two version items and the two rule set items below pair up by index: "2014+" with
    // "建筑2013" at 0, "2012" with "建筑2005" at 1. Other tests rely on this order.
    QCOMPARE(Items(form->CmbVersion), QStringList({"2014+", "2012"}));
    QCOMPARE(form->CmbVersion->currentIndex(), 0);
    QCOMPARE(Items(form->CmbDeGz), QStringList({"建筑2013", "建筑2005"}));
    QCOMPARE(form->CmbDeGz->currentIndex(), 0);
    QCOMPARE(Items(form->CmbGclGz), QStringList({"清单", "定额"}));
    // The default is the second item of this list, unlike the other two lists, which start on
    // their first.
    QCOMPARE(form->CmbGclGz->currentText(), QStringLiteral("定额"));
    QVERIFY(form->CheckBox1->isChecked());
    QVERIFY(!form->CheckBox2->isChecked());
    QVERIFY(form->EditGclFile->text().isEmpty());
    QVERIFY(form->EditGjFile->text().isEmpty());
    QVERIFY(form->EditGcBh->text().isEmpty());
    // The harness has no drives unless a test sets them, so the window finds no user-file folders
    // to offer.
    QCOMPARE(form->CmbQdGcPath->count(), 0);
    QVERIFY(form->CmbQdGcPath->currentText().isEmpty());
    QVERIFY(form->CmbQdGcPath->isEditable());
    QVERIFY(!form->CmbDeGz->isEditable() && !form->CmbGclGz->isEditable() &&
            !form->CmbVersion->isEditable());
    QCOMPARE(form->findChild<QLabel*>("Label7")->text(), QStringLiteral("PKPM算量数据路径："));
    QCOMPARE(form->findChild<QLabel*>("Label9")->text(), QStringLiteral("文件名（工程号）："));
    // Nothing ran that talks to the user.
    QVERIFY(h.messages.shown.empty() && h.imports.empty() && h.detected.empty());
}

void FormMainTest::focusStartsOnTheProjectNumberAndTabFollowsTheDesignedOrder() {
    WindowHarness h;
    auto form = h.Create();
    form->show();
    form->activateWindow();
    // QApplication::focusWidget returns null while no window of the application is active, so the
    // checks below need an active window and not merely a visible one.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->EditGcBh);

    // The order differs from the order on screen: the rebar field comes before the source field,
    // and CheckBox2 before CheckBox1.
    const QList<QWidget*> expected = {form->EditGjFile, form->EditGclFile, form->CmbDeGz,
                                      form->CmbGclGz,   form->CmbQdGcPath, form->EditGcBh,
                                      form->CmbVersion, form->CheckBox2,   form->CheckBox1};
    form->EditGjFile->setFocus();
    QList<QWidget*> visited;
    // The focus is read before Tab is pressed, so the first entry is the starting field, and where
    // the ninth Tab leads is not checked.
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        // An editable combo box hands the focus to its edit field.
        if (focus && focus->parentWidget() == form->CmbQdGcPath) focus = form->CmbQdGcPath;
        visited << focus;
        // The key goes to the widget that really has the focus, which inside CmbQdGcPath is its
        // edit field and not the combo box noted in visited.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
}

void FormMainTest::outerSizeIsTheDesignedOneWhateverTheFrame() {
    WindowHarness h;
    auto form = h.Create();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The frame size may become known only after the window system has shown the window, so the
    // test polls until the window reports that it is placed before measuring.
    QTRY_VERIFY(form->Placed());
    // The outer size is 16 wider and 38 higher than the 556 by 363 client area. With a frame of
    // other dimensions the client area changes and the outer size stays.
    QCOMPARE(form->frameGeometry().size(), QSize(572, 401));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    // The areas follow the client width; the button area takes the rest of the height.
    QCOMPARE(form->GroupBox1->geometry(), QRect(0, 0, form->width(), 153));
    QCOMPARE(form->GroupBox2->geometry(), QRect(0, 153, form->width(), 160));
    // With a client height of 363 the panel is 363 - 313 = 50 high. If the frame took no space,
    // the client height would be 401 and the panel 88 high.
    QCOMPARE(form->Panel1->geometry(), QRect(0, 313, form->width(), form->height() - 313));
}

void FormMainTest::savePathsAfterStartUp_data() {
    QTest::addColumn<QStringList>("versions");   // user-file folders on drive C
    QTest::addColumn<bool>("inInstallation");    // executable in a "集成工具" folder
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("textTail");       // end of the save path shown
    // The list puts "清单2012" first, so index 1 is the "清单V15" entry, which goes with the default
    // version "2014+".
    QTest::newRow("both versions") << QStringList{"清单V15", "清单2012"} << false << 1
                                   << QStringLiteral("清单V15\\用户文件");
    // The folder is still listed, but it does not fit the default version "2014+", so nothing is
    // selected and the field stays empty.
    QTest::newRow("only 2012: nothing selected") << QStringList{"清单2012"} << false << -1 << QString();
    QTest::newRow("none") << QStringList{} << false << -1 << QString();
    // The path comes from the folder of the executable and is not an item of the list, so the text
    // is set while the index stays at -1. The listed "清单V15" entry is not selected even though it
    // fits the default version.
    QTest::newRow("installation") << QStringList{"清单V15"} << true << -1
                                  << QStringLiteral("清单2012\\用户文件");
    QTest::newRow("installation without user folders") << QStringList{} << true << -1 << QString();
}

void FormMainTest::savePathsAfterStartUp() {
    QFETCH(QStringList, versions);
    QFETCH(bool, inInstallation);
    QFETCH(int, selected);
    QFETCH(QString, textTail);
    FakeDrive c;
    for (const QString& version : versions) c.AddUserFiles(version.toUtf8().constData());
    WindowHarness h;
    // Drive map and executable folder are copied into the window by Create, so both have to be set
    // before it.
    h.drives = {{'C', c.folder}};
    if (inInstallation) {
        // An installation folder without Init.ini: its own user-file folder is the save path.
        h.executableFolder = JoinPath(c.folder, "quelosoft/清单2012/集成工具/"_cp);
    }
    auto form = h.Create();

    // As the pricing program names them, on its drive C.
    QStringList expectedItems;
    // The expected order is fixed here and does not follow the row: "both versions" names "清单V15"
    // first, yet "清单2012" must be listed first.
    if (versions.contains("清单2012")) expectedItems << QStringLiteral("C:\\quelosoft\\清单2012\\用户文件");
    if (versions.contains("清单V15")) expectedItems << QStringLiteral("C:\\quelosoft\\清单V15\\用户文件");
    QCOMPARE(Items(form->CmbQdGcPath), expectedItems);
    // Index and text are checked separately because an editable combo box can show a text that
    // belongs to no item.
    QCOMPARE(form->CmbQdGcPath->currentIndex(), selected);
    if (textTail.isEmpty()) {
        QVERIFY(form->CmbQdGcPath->currentText().isEmpty());
    } else {
        QCOMPARE(form->CmbQdGcPath->currentText(), QStringLiteral("C:\\quelosoft\\") + textTail);
    }
}

void FormMainTest::versionAndRuleSetPicksKeepTheSavePathInStep() {
    FakeDrive c, d;
    c.AddUserFiles("清单2012");
    // "清单2012" exists on both drives and "清单V15" only on D. A pick therefore has to search by
    // version across drives, and a tie between drives becomes visible.
    d.AddUserFiles("清单2012");
    d.AddUserFiles("清单V15");
    const QString dV15 = QStringLiteral("D:\\quelosoft\\清单V15\\用户文件");
    WindowHarness h;
    h.drives = {{'C', c.folder}, {'D', d.folder}};
    auto form = h.Create();
    QCOMPARE(form->CmbQdGcPath->currentText(), dV15);

    // One pick moves both other fields: the rule set follows the version, and the save path
    // switches to an entry of that version.
    UserPicks(form->CmbVersion, 1);
    QCOMPARE(form->CmbDeGz->currentText(), QStringLiteral("建筑2005"));
    QCOMPARE(form->CmbQdGcPath->currentIndex(), 0);  // the first "清单2012", on drive C

    // The same link in the other direction: picking a rule set moves the version and the save path
    // back.
    UserPicks(form->CmbDeGz, 0);
    QCOMPARE(form->CmbVersion->currentText(), QStringLiteral("2014+"));
    QCOMPARE(form->CmbQdGcPath->currentText(), dV15);

    // With no entry of the version, the save path stays as the user typed it.
    form->CmbQdGcPath->clear();
    // The list now holds an entry for "清单V15" but none for "清单2012", so the pick of version "2012"
    // below finds no match.
    form->CmbQdGcPath->addItem(QStringLiteral("/srv/清单V15"));
    form->CmbQdGcPath->setEditText(QStringLiteral("/srv/mine"));
    UserPicks(form->CmbVersion, 1);
    // The rule set follows the version even when no save path matches.
    QCOMPARE(form->CmbDeGz->currentIndex(), 1);
    QCOMPARE(form->CmbQdGcPath->currentText(), QStringLiteral("/srv/mine"));
}

void FormMainTest::clearButtonsAndRebarBrowse() {
    WindowHarness h;
    auto form = h.Create();
    // Answers are taken from the front: the first click gets the file, the second gets nullopt and
    // so counts as cancelled.
    h.fileAnswers = {"/data/钢筋/a.FNM"_cp, std::nullopt};
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    QCOMPARE(form->EditGjFile->text(), QStringLiteral("/data/钢筋/a.FNM"));
    QCOMPARE(h.fileRequests.size(), std::size_t{1});
    QCOMPARE(QtText(h.fileRequests[0].defaultExtension), QStringLiteral(".FNM"));
    QCOMPARE(QtText(h.fileRequests[0].filter), QStringLiteral("PKPM工程量接口文件(*.FNM)|*.FNM"));
    QCOMPARE(QtText(h.fileRequests[0].title), QStringLiteral("打开PKPM钢筋工程文件"));
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);  // cancelled
    QCOMPARE(form->EditGjFile->text(), QStringLiteral("/data/钢筋/a.FNM"));

    // Both fields hold text now, so a clear button that emptied the wrong field, or both, would be
    // noticed.
    form->EditGclFile->setText(QStringLiteral("/data/a.tdb"));
    QTest::mouseClick(form->SpeedButton4, Qt::LeftButton);
    QVERIFY(form->EditGclFile->text().isEmpty());
    QCOMPARE(form->EditGjFile->text(), QStringLiteral("/data/钢筋/a.FNM"));
    QTest::mouseClick(form->SpeedButton5, Qt::LeftButton);
    QVERIFY(form->EditGjFile->text().isEmpty());
}

void FormMainTest::detectionSetsRuleSetVersionAndSavePath_data() {
    QTest::addColumn<int>("startRuleSet");
    QTest::addColumn<int>("guessed");
    QTest::addColumn<QString>("savePathVersion");
    QTest::newRow("2005 from 2013") << 0 << 1 << QStringLiteral("清单2012");
    QTest::newRow("2013 from 2005") << 1 << 0 << QStringLiteral("清单V15");
    // The guess equals the current selection, so the combo box does not change; version and save
    // path must be right all the same.
    QTest::newRow("2013 again") << 0 << 0 << QStringLiteral("清单V15");
}

void FormMainTest::detectionSetsRuleSetVersionAndSavePath() {
    QFETCH(int, startRuleSet);
    QFETCH(int, guessed);
    QFETCH(QString, savePathVersion);
    FakeDrive c;
    c.AddUserFiles("清单2012");
    c.AddUserFiles("清单V15");
    WindowHarness h;
    h.drives = {{'C', c.folder}};
    // The callback reads guessed when the button is clicked, which is why it may be set before the
    // window exists.
    h.detect = [&](std::string_view) { return Guess(guessed); };
    h.fileAnswers = {"/工程/楼1.tdb"_cp};
    auto form = h.Create();
    // For start rule set 0 this sends no key, since 0 is the default. For 1 it also moves the
    // version and the save path, so the detection has to move all three back.
    UserPicks(form->CmbDeGz, startRuleSet);

    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);

    QCOMPARE(QtText(h.fileRequests.at(0).defaultExtension), QStringLiteral(".tdb"));
    QCOMPARE(QtText(h.fileRequests.at(0).filter), QStringLiteral("PKPM工程量接口文件(*.tdb)|*.tdb"));
    QCOMPARE(QtText(h.fileRequests.at(0).title), QStringLiteral("打开PKPM算量工程文件"));
    // The detection runs once, on the file the dialog returned.
    QCOMPARE(h.detected, std::vector<std::string>{"/工程/楼1.tdb"_cp});
    QCOMPARE(form->EditGclFile->text(), QStringLiteral("/工程/楼1.tdb"));
    QCOMPARE(form->CmbDeGz->currentIndex(), guessed);
    // Rule set and version lists pair up by index, so one guessed number serves for both checks.
    QCOMPARE(form->CmbVersion->currentIndex(), guessed);
    QVERIFY(form->CmbQdGcPath->currentText().contains(savePathVersion));
    QVERIFY(h.messages.shown.empty());
}

void FormMainTest::cancelledSourceDialogChangesNothing() {
    WindowHarness h;
    auto form = h.Create();
    form->EditGclFile->setText(QStringLiteral("/old.tdb"));
    // No answer is queued, so the fake dialog returns nullopt. The request is recorded all the
    // same, which shows that the dialog did open.
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    QCOMPARE(h.fileRequests.size(), std::size_t{1});
    QVERIFY(h.detected.empty());
    QCOMPARE(form->EditGclFile->text(), QStringLiteral("/old.tdb"));
    QCOMPARE(form->CmbDeGz->currentIndex(), 0);
}

void FormMainTest::detectionErrorIsShownAndChangesNoSelection() {
    FakeDrive c;
    c.AddUserFiles("清单2012");
    c.AddUserFiles("清单V15");
    const QString v15 = QStringLiteral("C:\\quelosoft\\清单V15\\用户文件");
    WindowHarness h;
    h.drives = {{'C', c.folder}};
    // The return type is spelled out because a body that only throws would be deduced as void, and
    // such a lambda does not convert to a callback returning RuleSetGuess.
    h.detect = [](std::string_view) -> RuleSetGuess {
        throw Error(ErrorKind::Format, "坏文件.tdb 不是Jet数据库"_cp);
    };
    h.fileAnswers = {"/坏文件.tdb"_cp};
    auto form = h.Create();

    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);

    QCOMPARE(h.messages.shown.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(h.messages.shown[0].kind), QStringLiteral("error"));
    QCOMPARE(QtText(h.messages.shown[0].text), QStringLiteral("坏文件.tdb 不是Jet数据库"));
    // The chosen file is shown even though its detection failed; rule set, version and save path
    // keep their start values.
    QCOMPARE(form->EditGclFile->text(), QStringLiteral("/坏文件.tdb"));
    QCOMPARE(form->CmbDeGz->currentIndex(), 0);
    QCOMPARE(form->CmbVersion->currentIndex(), 0);
    QCOMPARE(form->CmbQdGcPath->currentText(), v15);
    // The window goes on working.
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    // The earlier error must not block a later import. The fake records the call before anything
    // else, so one entry means that the click reached it.
    QCOMPARE(h.imports.size(), std::size_t{1});
}

void FormMainTest::folderChooserInsertsTheChosenFolderFirst() {
    FakeDrive c;
    c.AddUserFiles("清单V15");
    WindowHarness h;
    h.drives = {{'C', c.folder}};
    auto form = h.Create();
    const QString before = form->CmbQdGcPath->currentText();

    QTest::mouseClick(form->SpbSelPath, Qt::LeftButton);  // cancelled
    QCOMPARE(form->CmbQdGcPath->count(), 1);
    QCOMPARE(form->CmbQdGcPath->currentText(), before);
    QCOMPARE(QtText(h.folderRequests.at(0).title), QStringLiteral("选择工程保存路径:"));
    QCOMPARE(QtText(h.folderRequests.at(0).root), QStringLiteral("DESKTOP"));
    QCOMPARE(QtText(h.folderRequests.at(0).startPath), before);  // it opens at the current save path

    // The dialog is confirmed this time, so the window itself has to reject a path made of white
    // space.
    h.folderAnswer = "  \t";
    QTest::mouseClick(form->SpbSelPath, Qt::LeftButton);  // blank: ignored
    QCOMPARE(form->CmbQdGcPath->count(), 1);

    h.folderAnswer = "/srv/工程"_cp;
    for (int click = 1; click <= 2; ++click) {
        QTest::mouseClick(form->SpbSelPath, Qt::LeftButton);
        // The single start entry plus one for each click: 2 items after the first, 3 after the
        // second.
        QCOMPARE(form->CmbQdGcPath->count(), 1 + click);  // the same folder may appear twice
        QCOMPARE(form->CmbQdGcPath->currentIndex(), 0);
        QCOMPARE(form->CmbQdGcPath->currentText(), QStringLiteral("/srv/工程"));
    }
    // After two insertions at the front, the entry that was at index 0 has moved to index 2.
    QCOMPARE(form->CmbQdGcPath->itemText(2), before);
}

void FormMainTest::importRunsWithTheWindowsFields() {
    WindowHarness h;
    // The message goes through the Ui that the window hands to the import, so this also checks
    // that its messages end up in the harness's recorder.
    h.duringImport = [](const ImportFields&, Ui& ui) {
        ui.messages.InformationBox("说明: 工程导入完成!"_cp, "说明"_cp);
    };
    auto form = h.Create();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->EditGclFile->setText(QStringLiteral("/数据/楼.tdb"));
    UserPicks(form->CmbDeGz, 1);
    UserPicks(form->CmbGclGz, 0);
    form->CmbQdGcPath->setFocus();
    // The list has no items here, so the field starts empty and the committed string becomes the
    // whole path.
    test::TypeCommitted(form->CmbQdGcPath->lineEdit(), QStringLiteral("/srv/用户文件"));
    form->EditGcBh->setFocus();
    test::TypeCommitted(form->EditGcBh, QStringLiteral("一号楼"));
    // These arrive as ordinary key presses after the committed text, giving "一号楼-A1": both ways of
    // typing must end up in the same field.
    QTest::keyClicks(form->EditGcBh, "-A1");
    // Both boxes are set to the opposite of their defaults, so neither a default value nor a
    // mix-up of the two can pass the checks below.
    form->CheckBox1->setChecked(false);
    form->CheckBox2->setChecked(true);

    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);

    QCOMPARE(h.imports.size(), std::size_t{1});
    const ImportFields& fields = h.imports[0];
    QCOMPARE(QtText(fields.sourceFile), QStringLiteral("/数据/楼.tdb"));
    QCOMPARE(RuleSetIndex(fields.ruleSet), 1);
    QCOMPARE(QtText(RuleSetName(fields.ruleSet)), QStringLiteral("建筑2005"));
    QCOMPARE(QtText(fields.quantityBasis), QStringLiteral("清单"));
    QCOMPARE(QtText(fields.savePath), QStringLiteral("/srv/用户文件"));
    QVERIFY(fields.projectNumber == "一号楼-A1"_cp);  // code-page-936 bytes, not UTF-8
    QVERIFY(!fields.importItems);
    QVERIFY(fields.importFormulas);
    QCOMPARE(QString::fromStdString(fields.executableFolder), QStringLiteral("/opt/pkpm2quelo/"));
    // The one message is the import's own; the window adds none after a successful run.
    QCOMPARE(h.messages.shown.size(), std::size_t{1});
    QCOMPARE(QtText(h.messages.shown[0].caption), QStringLiteral("说明"));
    QCOMPARE(QtText(h.messages.shown[0].text), QStringLiteral("说明: 工程导入完成!"));
}

void FormMainTest::clickDuringAnImportDoesNothing() {
    WindowHarness h;
    auto form = h.Create();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Starts as true so that the check after the run also fails if the import callback was not
    // called.
    bool enabledDuringRun = true;
    h.duringImport = [&](const ImportFields&, Ui& ui) {
        enabledDuringRun = form->SpdLoad->isEnabled();
        QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
        // The disabled button swallows the click above, so the handler is called directly to show
        // that it refuses a second run by itself.
        form->SpdLoadClick();  // even a click that reaches the handler
        ui.pump.ProcessMessages();
    };
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    // A nested run would have been recorded as a second entry before doing anything else, so the
    // count exposes it.
    QCOMPARE(h.imports.size(), std::size_t{1});
    QVERIFY(!enabledDuringRun);
    QVERIFY(form->SpdLoad->isEnabled());
    QVERIFY(!form->ImportRunning());
    // The block on further runs has to be lifted when the import ends, or this second click would
    // do nothing.
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QCOMPARE(h.imports.size(), std::size_t{2});
}

void FormMainTest::errorEndingAnImportIsShownAndTheWindowStaysUsable() {
    WindowHarness h;
    h.duringImport = [](const ImportFields&, Ui&) {
        // Opens a real progress window through the free function, not through the harness's
        // recorder, and leaves it open when the error is thrown.
        ShowProgress("正在导入,请稍候..."_cp, "", 1, 10, 1, ProgressOpen);
        throw Error(ErrorKind::Io, "无法读取 楼.tdb"_cp);
    };
    auto form = h.Create();
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QVERIFY(!PubProgress);  // the progress window of the run that stopped is gone
    QCOMPARE(h.messages.shown.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(h.messages.shown[0].kind), QStringLiteral("error"));
    QCOMPARE(QtText(h.messages.shown[0].text), QStringLiteral("无法读取 楼.tdb"));
    QVERIFY(form->SpdLoad->isEnabled());
    // The callback is replaced because the old one would throw again on the second run.
    h.duringImport = [](const ImportFields&, Ui&) {};
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QCOMPARE(h.imports.size(), std::size_t{2});
}

void FormMainTest::closingDuringAnImportWaitsForItsEnd() {
    WindowHarness h;
    auto form = h.Create();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Starts as false so that the test fails if the callback is not called.
    bool visibleAfterClose = false;
    h.duringImport = [&](const ImportFields&, Ui& ui) {
        QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
        // Pumping delivers pending events, so a close that was merely posted would take effect
        // here, while the import is still running.
        ui.pump.ProcessMessages();
        visibleAfterClose = form->isVisible();
    };
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QVERIFY(visibleAfterClose);
    // The window is gone as soon as the click returns, without another round of events: the close
    // asked for during the run is carried out at its end.
    QVERIFY(!form->isVisible());
}

void FormMainTest::filesAreShownInWindowsFormAndDialogsOpenWhereTheLastFileWas() {
    FakeDrive c;
    std::filesystem::create_directories(NativePath(JoinPath(c.folder, "工程"_cp)));
    std::filesystem::create_directories(NativePath(JoinPath(c.folder, "钢筋"_cp)));
    const std::string source = JoinPath(JoinPath(c.folder, "工程"_cp), "楼1.tdb"_cp);
    const std::string rebar = JoinPath(JoinPath(c.folder, "钢筋"_cp), "a.FNM");
    WindowHarness h;
    h.drives = {{'C', c.folder}};
    // Four clicks follow. Two bring files, and the two cancelled ones serve to record the folder
    // at which the dialog opens.
    h.fileAnswers = {source, rebar, std::nullopt, std::nullopt};
    auto form = h.Create();

    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    // The window shows the drive form while the path behind it lies in the temporary folder that
    // stands for C.
    QCOMPARE(form->EditGclFile->text(), QStringLiteral("C:\\工程\\楼1.tdb"));
    QCOMPARE(h.detected, std::vector<std::string>{source});  // files are read where they are
    QVERIFY(h.fileRequests.at(0).startFolder.empty());       // nothing chosen yet, nothing typed

    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);  // the rebar field is empty
    // With its own field empty, the rebar dialog falls back to the folder of the file chosen last,
    // the source file.
    QCOMPARE(h.fileRequests.at(1).startFolder, JoinPath(JoinPath(c.folder, "工程"_cp), ""));
    QCOMPARE(form->EditGjFile->text(), QStringLiteral("C:\\钢筋\\a.FNM"));

    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);  // the source field's folder
    // The last chosen file is now in "钢筋", but the source field has a folder of its own, and that
    // one wins.
    QCOMPARE(h.fileRequests.at(2).startFolder, JoinPath(JoinPath(c.folder, "工程"_cp), ""));

    form->EditGclFile->setText(QStringLiteral("C:\\钢筋\\typed.tdb"));  // typed in Windows form
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    QCOMPARE(h.fileRequests.at(3).startFolder, JoinPath(JoinPath(c.folder, "钢筋"_cp), ""));

    const ImportFields fields = form->Fields();
    // Fields hands over the text as it stands in the field, still in Windows form, together with
    // the drive map needed to resolve it.
    QCOMPARE(QtText(fields.sourceFile), QStringLiteral("C:\\钢筋\\typed.tdb"));
    QVERIFY(fields.drives == h.drives);  // the import command makes them native
}

void FormMainTest::savePathFieldShowsWhichVersionIsSelected() {
    FakeDrive c;
    c.AddUserFiles("清单2012");
    c.AddUserFiles("清单V15");
    WindowHarness h;
    h.drives = {{'C', c.folder}};
    auto form = h.Create();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QLineEdit* field = form->CmbQdGcPath->lineEdit();
    const QString shown = form->CmbQdGcPath->currentText();
    QCOMPARE(shown, QStringLiteral("C:\\quelosoft\\清单V15\\用户文件"));
    // The version is part of the path, so the whole path has to fit into the field; otherwise the
    // end of it would be cut off.
    QVERIFY2(field->fontMetrics().horizontalAdvance(shown) < field->width(), qPrintable(shown));
    QCOMPARE(form->CmbQdGcPath->toolTip(), shown);
    UserPicks(form->CmbVersion, 1);
    QCOMPARE(form->CmbQdGcPath->toolTip(), QStringLiteral("C:\\quelosoft\\清单2012\\用户文件"));
    // The list opens as wide as its longest entry.
    h.folderAnswer = "C:\\quelosoft\\清单V15\\用户文件\\一个很长很长的工程文件夹名字\\再下一级"_cp;
    // The chosen folder goes in at index 0 and is the longest entry, so its width decides how wide
    // the list must be.
    QTest::mouseClick(form->SpbSelPath, Qt::LeftButton);
    const QFontMetrics metrics = form->CmbQdGcPath->view()->fontMetrics();
    QVERIFY(form->CmbQdGcPath->view()->minimumWidth() >
            metrics.horizontalAdvance(form->CmbQdGcPath->itemText(0)));
}

void FormMainTest::busyCursorOverTheWindowWhileAnImportRuns() {
    WindowHarness h;
    auto form = h.Create();
    // The optional stays empty if the callback does not run, so a missing call cannot be mistaken
    // for a cursor shape.
    std::optional<Qt::CursorShape> during;
    h.duringImport = [&](const ImportFields&, Ui&) { during = form->cursor().shape(); };
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QCOMPARE(during, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    // The normal cursor has to return on the error path too, not just after an import that ends
    // normally.
    h.duringImport = [](const ImportFields&, Ui&) { throw Error(ErrorKind::Io, "x"); };
    QTest::mouseClick(form->SpdLoad, Qt::LeftButton);
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
}

// Defines main, which creates the application object and runs the slots. The class is declared in
// a .cpp file, so its generated moc code has to be included below it.
QTEST_MAIN(FormMainTest)
#include "form_main_test.moc"
