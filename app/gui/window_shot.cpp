// Starts the main window as the program does, waits until it is on screen, and saves a picture of
// the window as the screen shows it (for the README). Usage: pkpm2quelo-window-shot <file.png>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>

#include "app/gui/application.h"
#include "app/gui/form_main.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QApplication application(argc, argv);
    p2q::PrepareApplication(application);
    p2q::TFormMain form(p2q::PlatformSeams());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, 10000)) {
        std::fprintf(stderr, "the window did not appear on screen\n");
        return 1;
    }
    QTest::qWait(500);  // let the window system and the fonts settle
    QPixmap picture = form.screen()->grabWindow(form.winId());
    if (picture.isNull()) picture = form.grab();
    if (!picture.save(output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
