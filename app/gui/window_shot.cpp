// Starts the main window as the program does, waits until it is on screen and placed, and saves a
// picture of the window as the screen shows it, with the window manager's frame (for the README).
// Usage: pkpm2quelo-window-shot <file.png>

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
    // Let the window manager frame and place it, and the fonts settle, before the picture is taken.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500 || (!form.Placed() && settle.elapsed() < 5000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const QRect frame = form.frameGeometry();
    QPixmap picture = form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (picture.isNull()) picture = form.grab();
    if (!picture.save(output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("window frame %dx%d at %d,%d\n", frame.width(), frame.height(), frame.x(), frame.y());
    return 0;
}
