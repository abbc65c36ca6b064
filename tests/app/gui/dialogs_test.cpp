// The platform dialogs behind the window's seams: message boxes, the folder chooser, the file-open
// dialog. Each dialog is inspected and answered from a timer while it runs modally.

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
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
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        QPointer<QWidget> dialog(modal);
        answer(modal);
        QTimer::singleShot(1000, [dialog] {
            if (dialog && dialog->isVisible()) dialog->close();
        });
    });
    poll->start();
}

}  // namespace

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
    WhenModalAppears([&](QWidget* modal) {
        seen = qobject_cast<QMessageBox*>(modal);
        if (seen) {
            title = seen->windowTitle();
            text = seen->text();
            seenIcon = int(seen->icon());
            buttons = seen->standardButtons();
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

void DialogsTest::folderChooserCancelledLeavesThePath() {
    QRect frame, screen;
    QString title;
    bool newFolderAllowed = false;
    WhenModalAppears([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        frame = dialog->frameGeometry();
        screen = dialog->screen()->geometry();
        title = dialog->windowTitle();
        auto* newFolder = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
        newFolderAllowed = !dialog->testOption(QFileDialog::ReadOnly) && newFolder && newFolder->isEnabled();
        dialog->reject();
    });
    std::string path = "/unchanged";
    QVERIFY(!BrowseForFolder("选择工程保存路径:"_cp, "DESKTOP", path));
    QCOMPARE(QString::fromStdString(path), QStringLiteral("/unchanged"));
    QCOMPARE(title, QStringLiteral("选择工程保存路径:"));
    QVERIFY(newFolderAllowed);
    // A third of the way across and down, not centred.
    QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 3);
    QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 3);
}

void DialogsTest::folderChooserReturnsTheChosenFolder() {
    test::TempDir temp;
    const std::filesystem::path chosen = temp / "工程";
    std::filesystem::create_directories(chosen / "子目录");
    QString startedIn;
    WhenModalAppears([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        startedIn = dialog->directory().absolutePath();
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept
    });
    std::string path = SystemPath(chosen);
    QVERIFY(BrowseForFolder("选择"_cp, "DESKTOP", path));
    QCOMPARE(startedIn, QString::fromStdString(chosen.string()));
    QCOMPARE(QtText(path), QString::fromStdString(chosen.string()));  // no trailing separator
}

void DialogsTest::fileFilterInQtForm() {
    QCOMPARE(QtFileFilter("PKPM工程量接口文件(*.tdb)|*.tdb"_cp),
             QStringLiteral("PKPM工程量接口文件(*.tdb) (*.tdb)"));
    QCOMPARE(QtFileFilter("A|*.a;*.b|All|*"), QStringLiteral("A (*.a *.b);;All (*)"));
}

void DialogsTest::fileDialogReturnsTheFirstChosenFile() {
    test::TempDir temp;
    test::WriteFileBytes(temp / "楼1.tdb", "x");
    test::WriteFileBytes(temp / "楼2.tdb", "x");
    const QString folder = QString::fromStdString(temp.path().string());
    QString title;
    WhenModalAppears([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("tdb"));
        dialog->setDirectory(folder);
        // Two files typed into the name field, as the user selects several.
        auto* names = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(names);
        names->setText(QStringLiteral("\"楼2.tdb\" \"楼1.tdb\""));
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept
    });
    const auto file = PickFile({".tdb", "PKPM工程量接口文件(*.tdb)|*.tdb"_cp, "打开PKPM算量工程文件"_cp});
    QCOMPARE(title, QStringLiteral("打开PKPM算量工程文件"));
    QVERIFY(file.has_value());
    QCOMPARE(QtText(*file), folder + QStringLiteral("/楼2.tdb"));

    WhenModalAppears([](QWidget* modal) { modal->close(); });
    QVERIFY(!PickFile({".tdb", "x|*.tdb", "t"}).has_value());
}

void DialogsTest::qtsOwnButtonsSpeakChinese() {
    PrepareApplication(*qApp);
    QMessageBox box(QMessageBox::Information, "说明", "x", QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("确定"));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* accept = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    QVERIFY(accept);
    QVERIFY2(accept->text().startsWith(QStringLiteral("打开")), qPrintable(accept->text()));
}

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
