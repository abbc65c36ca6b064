#include "app/gui/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/gui/qt_ui.h"

namespace p2q {

void PrepareApplication(QApplication& application) {
    // The window speaks Chinese whatever the machine's locale: so do the message boxes' buttons and
    // the file dialogs.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase", "qt"}) {
        auto* translator = new QTranslator(&application);
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            QApplication::installTranslator(translator);
            break;
        }
        delete translator;
    }
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
    application.setApplicationName(QStringLiteral("pkpm2quelo"));
}

}  // namespace p2q
