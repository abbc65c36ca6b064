// Where the main window appears at start-up: its frame at the designed position with the designed
// outer size, moved inside a screen too small for that, and staying so. Run once on a large and once
// on a small offscreen screen (P2Q_SCREEN_FITS says which).

#include <QScreen>
#include <QtTest/QtTest>

#include "app/gui/form_main.h"
#include "app/gui/window_placement.h"
#include "tests/app/gui/gui_fakes.h"

using namespace p2q;

// Builds the real main window through the harness and compares its frame with one fixed rectangle,
// then checks PlaceInside alone on a table of screen areas with the same position and size. The
// window test takes one of two branches, depending on whether the designed frame fits the
// available area. PlaceInside needs no window, so its rows cover layouts that the two offscreen
// runs do not.
class PlacementTest : public QObject {
    Q_OBJECT

private slots:
    void frameIsWhereItBelongsWholeOnScreenAndStays();
    void placeInsideMovesTheLeastWay_data();
    void placeInsideMovesTheLeastWay();
};

void PlacementTest::frameIsWhereItBelongsWholeOnScreenAndStays() {
    test::WindowHarness h;
    auto form = h.Create();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(form->Placed());
    const QRect area = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    const QRect designed(521, 256, 572, 401);
    const bool fits = area.contains(designed);
    // An unset variable reads as 0, so it stands for the small screen; a run on the wrong screen
    // fails here instead of passing through the other branch.
    QCOMPARE(fits, qEnvironmentVariableIntValue("P2Q_SCREEN_FITS") == 1);
    QCOMPARE(frame.size(), designed.size());
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 on %3x%4")
                                                  .arg(frame.x()).arg(frame.y()).arg(area.width()).arg(area.height())));
    if (fits) {
        QCOMPARE(frame.topLeft(), designed.topLeft());
    } else {
        // QRect::right() is left + width - 1, hence the + 1. The corner is expected only because
        // the small screen is too narrow and too low at once.
        QCOMPARE(frame.topLeft(), QPoint(area.right() + 1 - 572, area.bottom() + 1 - 401));
    }
    QTest::qWait(200);
    QCOMPARE(form->frameGeometry(), frame);
}

void PlacementTest::placeInsideMovesTheLeastWay_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("placed");
    const QPoint wanted(521, 256);
    QTest::newRow("fits") << QRect(0, 0, 1280, 800) << wanted;
    QTest::newRow("too narrow") << QRect(0, 0, 1000, 800) << QPoint(428, 256);
    QTest::newRow("too low") << QRect(0, 0, 1280, 600) << QPoint(521, 199);
    QTest::newRow("panel at the top") << QRect(0, 300, 1280, 724) << QPoint(521, 300);
    // The area's right edge is x = 0, so the frame starts at 0 - 572.
    QTest::newRow("second screen on the left") << QRect(-1024, 0, 1024, 768) << QPoint(-572, 256);
    // Neither side can fit, so the area's top left corner wins.
    QTest::newRow("smaller than the frame") << QRect(10, 20, 400, 300) << QPoint(10, 20);
}

void PlacementTest::placeInsideMovesTheLeastWay() {
    QFETCH(QRect, area);
    QFETCH(QPoint, placed);
    QCOMPARE(PlaceInside(QPoint(521, 256), QSize(572, 401), area), placed);
}

QTEST_MAIN(PlacementTest)
#include "placement_test.moc"
