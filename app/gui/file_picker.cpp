/*
 * Translates a file dialog request into Qt's terms, runs the dialog modally and hands the chosen
 * path back as system text.
 */
#include "app/gui/file_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "app/gui/qt_text.h"

namespace p2q {

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QtText(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken two by two: "Text(*.tdb)|*.tdb" loses its own "(*.tdb)" and comes out as
    // "Text (*.tdb)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString description = parts[i];
        const QString own = QLatin1Char('(') + patterns + QLatin1Char(')');
        if (description.endsWith(own)) description = description.chopped(own.size()).trimmed();
        filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    // An odd count leaves a last part without a pattern, which is passed on as it stands. An empty
    // filter splits into one empty part and adds nothing.
    if (parts.size() % 2 == 1 && !parts.last().isEmpty()) filters << parts.last();
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> PickFile(const FileDialogRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), QtText(request.title));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QtFileFilter(request.filter));
    QString extension = QtText(request.defaultExtension);
    // The suffix is handed over without its dot: ".tdb" becomes "tdb".
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    dialog.setDefaultSuffix(extension);
    if (!request.startFolder.empty()) dialog.setDirectory(QtText(request.startFolder));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // Of several selected files only the first is used.
    return SystemText(QDir::toNativeSeparators(chosen.first()));
}

}  // namespace p2q
