#include "app/gui/folder_chooser.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QScreen>

#include "app/gui/qt_text.h"

namespace p2q {

namespace {

// Places the chooser a third of the way across and down its screen when it is first shown, before
// the window system maps it, so that it never appears elsewhere first.
class ThirdOfScreenPlacer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !placed_) {
            if (auto* window = qobject_cast<QWidget*>(watched)) Place(*window);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Place(QWidget& window) {
        placed_ = true;
        const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->geometry();
        const QSize size = window.frameGeometry().size();
        window.move(area.x() + (area.width() - size.width()) / 3,
                    area.y() + (area.height() - size.height()) / 3);
    }
    bool placed_ = false;
};

QString StartFolder(const std::string& root, const std::string& path) {
    const QString start = QtText(path);
    if (!start.isEmpty() && QDir(start).exists()) return start;
    const QString top = QtText(root);
    if (!top.isEmpty() && QDir::isAbsolutePath(top) && QDir(top).exists()) return top;
    return QDir::homePath();
}

}  // namespace

bool BrowseForFolder(const std::string& title, const std::string& root, std::string& path) {
    QFileDialog dialog(QApplication::activeWindow(), QtText(title), StartFolder(root, path));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setObjectName(QStringLiteral("BrowseForFolder"));
    ThirdOfScreenPlacer placer;
    dialog.installEventFilter(&placer);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    path = SystemText(QDir::toNativeSeparators(QDir::cleanPath(chosen.first())));
    return true;
}

}  // namespace p2q
