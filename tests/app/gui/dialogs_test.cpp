// The platform dialogs behind the window's seams: message boxes, the folder chooser, the file-open
// dialog. Each dialog is inspected and answered from a timer while it runs modally.

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QtTest>
#include <functional>

#include "app/gui/application.h"
#include "app/gui/file_picker.h"
#include "app/gui/folder_chooser.h"
#include "app/gui/qt_text.h"
#include "app/gui/qt_ui.h"
#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

using namespace p2q;

namespace {

// Runs `answer` on the first modal dialog that appears (checked every 10 ms). A dialog that the
// answer failed to end is closed after a second, so that a failing test ends.
void WhenModalAppears(std::function<void(QWidget*)> answer) {
    // On the heap, because this function returns before the dialog opens. It must be called ahead
    // of the modal call, which blocks until the dialog ends; the dialog's own event loop then
    // drives the timer.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // Takes copies of the pointer and the function, as both parameters are gone when the timer
    // fires. What a test's answer captures by reference must last until its dialog has returned.
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before the answer runs, so that one call answers one dialog only. The timer is
        // deleted later and not at once, since this code is running inside its own signal.
        poll->stop();
        poll->deleteLater();
        // Becomes null when the dialog is destroyed, so the closing a second later does not touch
        // a dead object.
        QPointer<QWidget> dialog(modal);
        answer(modal);
        QTimer::singleShot(1000, [dialog] {
            if (dialog && dialog->isVisible()) dialog->close();
        });
    });
    poll->start();
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name. As the class is declared in a source file, its moc output is included at the
// end.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void messageBoxesAreOwnedByTheWindow_data();
    void messageBoxesAreOwnedByTheWindow();
    void folderChooserCancelledLeavesThePath();
    void folderChooserReturnsTheChosenFolder();
    void fileFilterInQtForm();
    void fileDialogReturnsTheFirstChosenFile();
    void qtsOwnButtonsSpeakChinese();
};

void DialogsTest::messageBoxesAreOwnedByTheWindow_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("caption");
    // Only the information box brings its own caption; the other two must show the application's
    // title.
    QTest::newRow("information") << "information" << int(QMessageBox::Information) << "说明";
    QTest::newRow("plain") << "plain" << int(QMessageBox::NoIcon) << ApplicationTitle();
    QTest::newRow("error") << "error" << int(QMessageBox::Critical) << ApplicationTitle();
}

void DialogsTest::messageBoxesAreOwnedByTheWindow() {
    QFETCH(QString, kind);
    QFETCH(int, icon);
    QFETCH(QString, caption);
    QWidget owner;
    owner.show();
    QtMessageSink sink(&owner);
    QMessageBox* seen = nullptr;
    QString title, text;
    int seenIcon = -1;
    QMessageBox::StandardButtons buttons;
    // Everything of interest is copied out while the box is open. After the sink's call returns,
    // the box may be gone, so seen is then only tested for null and not followed.
    WhenModalAppears([&](QWidget* modal) {
        seen = qobject_cast<QMessageBox*>(modal);
        if (seen) {
            title = seen->windowTitle();
            text = seen->text();
            seenIcon = int(seen->icon());
            buttons = seen->standardButtons();
            // A failed QVERIFY returns from this lambda alone, so the close below is skipped and
            // the one-second timer has to end the box.
            QVERIFY(seen->parentWidget() == &owner);
        }
        modal->close();
    });
    const std::string message = "说明: 工程导入完成!"_cp;
    if (kind == "information") sink.InformationBox(message, "说明"_cp);
    if (kind == "plain") sink.PlainMessage(message);
    if (kind == "error") sink.ErrorMessage(message);
    QVERIFY(seen);
    QCOMPARE(title, caption);
    QCOMPARE(text, QStringLiteral("说明: 工程导入完成!"));
    QCOMPARE(seenIcon, icon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// A made-up Wine prefix's drives: C: with the user-file folder of a version, D: elsewhere.
struct Drives {
    // The map holds paths inside this folder, which goes away with the object, so a test keeps its
    // Drives until the chooser has returned.
    test::TempDir temp;
    DriveMap map;
    Drives() {
        std::filesystem::create_directories(temp / "c" / "quelosoft" / "清单V15" / "用户文件");
        std::filesystem::create_directories(temp / "d" / "工程");
        map = {{'C', SystemPath(temp / "c")}, {'D', SystemPath(temp / "d")}};
    }
};

// Finds the tree by its object name and gives null when the dialog has none.
QTreeWidget* TreeOf(QWidget* dialog) { return dialog->findChild<QTreeWidget*>(QStringLiteral("FolderTree")); }

void DialogsTest::folderChooserCancelledLeavesThePath() {
    Drives drives;
    QRect frame, screen;
    QString title, caption;
    QStringList roots;
    bool newFolderAllowed = false;
    WhenModalAppears([&](QWidget* modal) {
        frame = modal->frameGeometry();
        screen = modal->screen()->geometry();
        caption = modal->windowTitle();
        if (auto* label = modal->findChild<QLabel*>(QStringLiteral("Title"))) title = label->text();
        QTreeWidget* tree = TreeOf(modal);
        QVERIFY(tree);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) roots << tree->topLevelItem(i)->text(0);
        // Selects D: before cancelling. The path that stays the same then shows that a cancelled
        // choice is dropped, not just that nothing was chosen.
        tree->setCurrentItem(tree->topLevelItem(1));
        auto* newFolder = modal->findChild<QPushButton*>(QStringLiteral("NewFolder"));
        newFolderAllowed = newFolder && newFolder->isEnabled();
        static_cast<QDialog*>(modal)->reject();
    });
    std::string path = "/unchanged";
    QVERIFY(!BrowseForFolder("选择工程保存路径:"_cp, "DESKTOP", path, drives.map));
    QCOMPARE(QString::fromStdString(path), QStringLiteral("/unchanged"));
    QCOMPARE(title, QStringLiteral("选择工程保存路径:"));  // above the tree
    QCOMPARE(caption, QStringLiteral("浏览文件夹"));
    QCOMPARE(roots, QStringList({"C:", "D:"}));  // the drives are the roots
    QVERIFY(newFolderAllowed);
    // A third of the way across and down, not centred.
    QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 3);
    // On a screen 1080 high, a dialog 480 high has its top at (1080 - 480) / 3 = 200, where
    // centring would give 300. The frame is measured with its title bar, as the window system
    // draws it.
    QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 3);
}

void DialogsTest::folderChooserReturnsTheChosenFolder() {
    Drives drives;
    QString startedAt;
    const auto acceptWhereItStarted = [&](QWidget* modal) {
        QTreeWidget* tree = TreeOf(modal);
        QVERIFY(tree && tree->currentItem());
        // Climbs from the selected item to its drive and puts each name in front: "/用户文件", then
        // "/清单V15/用户文件", and so on up to "/C:".
        for (QTreeWidgetItem* item = tree->currentItem(); item; item = item->parent()) {
            startedAt.prepend(QLatin1Char('/') + item->text(0));
        }
        static_cast<QDialog*>(modal)->accept();
    };
    // It opens at the save path, in Windows form or native, and gives the folder in Windows form.
    WhenModalAppears(acceptWhereItStarted);
    std::string path = "C:\\quelosoft\\清单V15\\用户文件"_cp;
    QVERIFY(BrowseForFolder("选择"_cp, "DESKTOP", path, drives.map));
    QCOMPARE(startedAt, QStringLiteral("/C:/quelosoft/清单V15/用户文件"));
    QCOMPARE(QtText(path), QStringLiteral("C:\\quelosoft\\清单V15\\用户文件"));

    // The answer adds in front of whatever is there, so the first path has to go before the second
    // run.
    startedAt.clear();
    WhenModalAppears(acceptWhereItStarted);
    // A native path this time. It lies below the folder mapped to D:, so the tree opens there and
    // the result comes back as D:\工程.
    path = SystemPath(drives.temp / "d" / "工程");
    QVERIFY(BrowseForFolder("选择"_cp, "DESKTOP", path, drives.map));
    QCOMPARE(startedAt, QStringLiteral("/D:/工程"));
    QCOMPARE(QtText(path), QStringLiteral("D:\\工程"));

    // The root of a drive is the letter, a colon and a backslash.
    WhenModalAppears([&](QWidget* modal) {
        QTreeWidget* tree = TreeOf(modal);
        tree->setCurrentItem(tree->topLevelItem(0));
        static_cast<QDialog*>(modal)->accept();
    });
    path.clear();
    QVERIFY(BrowseForFolder("选择"_cp, "DESKTOP", path, drives.map));
    QCOMPARE(QString::fromStdString(path), QStringLiteral("C:\\"));
}

void DialogsTest::fileFilterInQtForm() {
    // The pattern is shown once, however the description is written.
    QCOMPARE(QtFileFilter("PKPM工程量接口文件(*.tdb)|*.tdb"_cp), QStringLiteral("PKPM工程量接口文件 (*.tdb)"));
    // Descriptions and patterns alternate between the bars. "A" with "*.a;*.b" becomes "A (*.a
    // *.b)", its semicolon turned into a space, and ";;" parts it from the next pair.
    QCOMPARE(QtFileFilter("A|*.a;*.b|All|*"), QStringLiteral("A (*.a *.b);;All (*)"));
}

void DialogsTest::fileDialogReturnsTheFirstChosenFile() {
    test::TempDir temp;
    test::WriteFileBytes(temp / "楼1.tdb", "x");
    test::WriteFileBytes(temp / "楼2.tdb", "x");
    const QString folder = QString::fromStdString(temp.path().string());
    QString title, startedIn;
    WhenModalAppears([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        startedIn = dialog->directory().absolutePath();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("tdb"));
        // Names typed without a folder are looked up in the dialog's current one, so it is set
        // before they are entered.
        dialog->setDirectory(folder);
        // Two files typed into the name field, as the user selects several.
        auto* names = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(names);
        // Quotes part the names. 楼2 is typed first although 楼1 sorts before it, so the result
        // shows that the order of choice counts.
        names->setText(QStringLiteral("\"楼2.tdb\" \"楼1.tdb\""));
        // accept is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and being virtual it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept
    });
    const auto file = PickFile({".tdb", "PKPM工程量接口文件(*.tdb)|*.tdb"_cp, "打开PKPM算量工程文件"_cp,
                                SystemPath(temp.path())});
    QCOMPARE(title, QStringLiteral("打开PKPM算量工程文件"));
    QCOMPARE(startedIn, folder);
    QVERIFY(file.has_value());
    QCOMPARE(QtText(*file), folder + QStringLiteral("/楼2.tdb"));

    WhenModalAppears([](QWidget* modal) { modal->close(); });
    // A dialog closed without a choice gives no value, here also with an empty starting folder.
    QVERIFY(!PickFile({".tdb", "x|*.tdb", "t", ""}).has_value());
}

void DialogsTest::qtsOwnButtonsSpeakChinese() {
    // Has to come before the dialogs are built, because they take their button texts from the
    // translations installed at that time.
    PrepareApplication(*qApp);
    QMessageBox box(QMessageBox::Information, "说明", "x", QMessageBox::Ok);
    // The ampersand only marks the shortcut key and is taken out before comparing.
    QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("确定"));
    QFileDialog dialog;
    // A native dialog has no Qt button box to search, so Qt's own is asked for.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* accept = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    QVERIFY(accept);
    // Compares the beginning only, which leaves room for a shortcut letter after the word.
    QVERIFY2(accept->text().startsWith(QStringLiteral("打开")), qPrintable(accept->text()));
}

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
