/*
 * Lets the user pick a folder from a tree that is filled only as far as it is opened.
 * BrowseForFolder builds the dialog, adds the roots, then opens the tree down to the starting
 * path, which must come after the roots because the search begins at them. Each item carries its
 * native folder and a mark telling whether its subfolders were read; expanding, selecting a path
 * and creating a folder all go through ListSubfolders, which relies on that mark. Paths are native
 * inside the tree and are turned into Windows form for the caller.
 */
#include "app/gui/folder_chooser.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui/qt_text.h"
#include "app/startup/windows_path.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace p2q {

namespace {

constexpr int kPathRole = Qt::UserRole;      // the item's native folder
constexpr int kListedRole = Qt::UserRole + 1;  // whether its subfolders have been listed

// Places the chooser a third of the way across and down its screen when it is first shown, before
// the window system maps it, so that it never appears elsewhere first.
class ThirdOfScreenPlacer : public QObject {
public:
    using QObject::QObject;
    // Only watches: the event is passed on through the base class, so the window still handles its
    // own show event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !placed_) {
            if (auto* window = qobject_cast<QWidget*>(watched)) Place(*window);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Place(QWidget& window) {
        // Set before the screen is looked up, so the window is placed at most once and a later
        // show leaves it where the user moved it.
        placed_ = true;
        const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->geometry();
        const QSize size = window.frameGeometry().size();
        // On a 1920 by 1080 screen at 0,0, a window of 360 by 420 goes to x = (1920 - 360) / 3 =
        // 520 and y = (1080 - 420) / 3 = 220. The area's own x and y are added for screens that do
        // not start at 0,0.
        window.move(area.x() + (area.width() - size.width()) / 3,
                    area.y() + (area.height() - size.height()) / 3);
    }
    bool placed_ = false;
};

QString FolderOf(const QTreeWidgetItem* item) { return item->data(0, kPathRole).toString(); }

// The new item belongs to `parent`, which deletes it with the tree. It starts without the listed
// mark, so opening it reads its folder.
QTreeWidgetItem* AddFolderItem(QTreeWidgetItem* parent, const QString& name, const QString& folder) {
    auto* item = new QTreeWidgetItem(parent, QStringList(name));
    item->setData(0, kPathRole, folder);
    item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    // Whether it has subfolders is found out when it is opened.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Lists the subfolders of `item` once (hidden ones left out, as the shell does).
void ListSubfolders(QTreeWidgetItem* item) {
    if (item->data(0, kListedRole).toBool()) return;
    // Marked before reading, so a folder that is empty or gives no entries is not read again at
    // each opening. Without the mark, a second expansion would add each subfolder twice.
    item->setData(0, kListedRole, true);
    const QDir folder(FolderOf(item));
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) AddFolderItem(item, entry.fileName(), entry.absoluteFilePath());
    // Now that the children are known, the arrow shown provisionally disappears from a folder that
    // has none.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Lists the folder first, since an item that was never opened has no children to search yet. The
// name must match exactly, case included; null means there is no such subfolder.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* item, const QString& name) {
    ListSubfolders(item);
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == name) return item->child(i);
    }
    return nullptr;
}

// The dialog itself. The tree's current item is its only record of the choice: the buttons follow
// it, and Chosen reads it when the dialog has closed.
class FolderChooser : public QDialog {
public:
    FolderChooser(const std::string& title, const DriveMap& drives, QWidget* owner)
        : QDialog(owner), drives_(drives) {
        setObjectName(QStringLiteral("BrowseForFolder"));
        setWindowTitle(QStringLiteral("浏览文件夹"));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QtText(title), this);
        label->setObjectName(QStringLiteral("Title"));
        layout->addWidget(label);
        tree_ = new QTreeWidget(this);
        tree_->setObjectName(QStringLiteral("FolderTree"));
        tree_->setHeaderHidden(true);
        tree_->setColumnCount(1);
        layout->addWidget(tree_);
        auto* buttons = new QDialogButtonBox(this);
        newFolder_ = buttons->addButton(QStringLiteral("新建文件夹(&M)"), QDialogButtonBox::ActionRole);
        newFolder_->setObjectName(QStringLiteral("NewFolder"));
        ok_ = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        ok_->setObjectName(QStringLiteral("Ok"));
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
        // Both buttons need a current item, so they stay off until the selection handler below
        // sees one.
        ok_->setEnabled(false);
        newFolder_->setEnabled(false);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(newFolder_, &QPushButton::clicked, this, [this] { NewFolder(); });
        // Reading a folder here, and not when its item is made, keeps the dialog from walking
        // whole drives at the start.
        connect(tree_, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) { ListSubfolders(item); });
        connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
            ok_->setEnabled(current != nullptr);
            newFolder_->setEnabled(current != nullptr);
        });
        resize(360, 420);
    }

    // The roots: the drives, or the folder `root` names, or "/" when there is neither.
    void AddRoots(const std::string& root) {
        const std::string rootFolder = NativePathOf(root, drives_);
        if (!root.empty() && DirectoryExists(rootFolder)) {
            AddRoot(QtText(WindowsPathOf(rootFolder, drives_)), QtText(rootFolder));
        } else if (drives_.empty()) {
            AddRoot(QStringLiteral("/"), QStringLiteral("/"));
        } else {
            for (const auto& [letter, folder] : drives_) {
                AddRoot(QString(QLatin1Char(letter)) + QLatin1Char(':'), QtText(folder));
            }
        }
    }

    // Opens the tree down to `path` (as deep as it exists) and selects it.
    void Select(const std::string& path) {
        if (Trim(path).empty()) return;
        // Cleaned in the same way as the root folders below, so that a trailing or doubled slash
        // does not spoil the comparison of texts.
        const QString native = QDir::cleanPath(QtText(NativePathOf(path, drives_)));
        QTreeWidgetItem* best = nullptr;
        QString rest;
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree_->topLevelItem(i);
            const QString folder = QDir::cleanPath(FolderOf(top));
            // The closing slash keeps a root "/data" from claiming "/database". The root "/"
            // already ends in one and must not get a second.
            const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
            if (native != folder && !native.startsWith(prefix)) continue;
            // Roots can lie inside each other, so the longest match wins. With Z: at "/" and C: at
            // "/p/drive_c", the path "/p/drive_c/jobs/a" belongs to C: and leaves "jobs/a" to
            // walk.
            if (!best || folder.size() > QDir::cleanPath(FolderOf(best)).size()) {
                best = top;
                rest = native == folder ? QString() : native.mid(prefix.size());
            }
        }
        if (!best) return;
        for (const QString& name : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            QTreeWidgetItem* child = ChildNamed(best, name);
            // A missing level ends the walk, and the deepest folder found is selected: for
            // "jobs/a" without "a", that is "jobs".
            if (!child) break;
            // Expanding fires the listing handler again, which returns at once because ChildNamed
            // has already listed this item.
            best->setExpanded(true);
            best = child;
        }
        tree_->setCurrentItem(best);
        tree_->scrollToItem(best);
    }

    // The chosen folder in Windows form; empty when nothing is selected.
    std::string Chosen() const {
        const QTreeWidgetItem* item = tree_->currentItem();
        if (!item) return std::string();
        return WindowsPathOf(SystemText(FolderOf(item)), drives_);
    }

private:
    void AddRoot(const QString& name, const QString& folder) {
        auto* item = new QTreeWidgetItem(tree_, QStringList(name));
        item->setData(0, kPathRole, folder);
        item->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }

    // Creates a folder directly below the selected one and selects it, so that accepting the
    // dialog next returns the new folder.
    void NewFolder() {
        QTreeWidgetItem* parent = tree_->currentItem();
        if (!parent) return;
        bool accepted = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("新建文件夹"), QStringLiteral("文件夹名："),
                                                   QLineEdit::Normal, QStringLiteral("新建文件夹"), &accepted)
                                 .trimmed();
        if (!accepted || name.isEmpty()) return;
        ListSubfolders(parent);  // before the new folder is there, so that it is listed once
        QDir folder(FolderOf(parent));
        // Separators are refused before mkdir is tried, which keeps the new folder exactly one
        // level below its parent. A name that already exists makes mkdir fail and ends in the same
        // message.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || !folder.mkdir(name)) {
            QMessageBox::information(this, QStringLiteral("说明"),
                                     QStringLiteral("无法新建文件夹：") + name);
            return;
        }
        auto* item = AddFolderItem(parent, name, folder.absoluteFilePath(name));
        // A folder just created is empty, so it counts as listed and shows no arrow.
        item->setData(0, kListedRole, true);
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        parent->setExpanded(true);
        tree_->setCurrentItem(item);
    }

    // Held by reference: the caller's map must outlive the dialog, as it does in BrowseForFolder,
    // where the dialog is a local.
    const DriveMap& drives_;
    QTreeWidget* tree_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* newFolder_ = nullptr;
};

}  // namespace

bool BrowseForFolder(const std::string& title, const std::string& root, std::string& path, const DriveMap& drives) {
    FolderChooser chooser(title, drives, QApplication::activeWindow());
    chooser.AddRoots(root);
    chooser.Select(path);
    // Installed before exec, which shows the window, and kept alive until exec returns.
    ThirdOfScreenPlacer placer;
    chooser.installEventFilter(&placer);
    if (chooser.exec() != QDialog::Accepted) return false;
    const std::string chosen = chooser.Chosen();
    // `path` is written only after an accepted, non-empty choice; on each false return it keeps
    // the caller's text.
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

}  // namespace p2q
