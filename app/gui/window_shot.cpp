// Starts the main window as the program does, waits until it is on screen, and saves a picture of
// the window as the screen shows it (for the README). Usage: pkpm2quelo-window-shot <file.png>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

#include "app/gui/application.h"
#include "app/gui/form_main.h"
#include "app/gui/responsiveness_probe.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QApplication application(argc, argv);
    p2q::PrepareApplication(application);
    p2q::TFormMain form(p2q::PlatformSeams());
    if (!p2q::WaitUntilOnScreen(form, 10000)) {
        std::fprintf(stderr, "the window did not appear on screen\n");
        return 1;
    }
    // Let the window system and the fonts settle before the picture is taken.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QPixmap picture = form.screen()->grabWindow(form.winId());
    if (picture.isNull()) picture = form.grab();
    if (!picture.save(output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
