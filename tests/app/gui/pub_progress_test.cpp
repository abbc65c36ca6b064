// The progress window: its three modes, the window the user closed, and the events it lets through.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QtTest>

#include "app/gui/pub_progress.h"
#include "app/gui/qt_text.h"
#include "platform/ui/ui.h"

using namespace p2q;

namespace {

// Drives the progress window through ShowProgress in the order open, step, close, and reads its
// widgets through the global PubProgress, which is null while no window exists. The bar counts
// from 0: opening sets its maximum to maximum - base, and a step moves it to position - base
// within that range. The result of ShowProgress matters as much as the widgets, since a step
// returns false when there is no window or the user has cancelled. The last test uses paint events
// to check how often steps reach the screen.
const std::string kCaption = "正在导入,请稍候..."_cp;

bool Open(int base, int maximum) { return ShowProgress(kCaption, "", base, maximum, 1, ProgressOpen); }
bool Step(const std::string& label, int base, int position) {
    // Steps pass 0 as the maximum, so the range set at opening has to survive them.
    return ShowProgress(kCaption, label, base, 0, position, ProgressStep);
}
bool Close() { return ShowProgress(kCaption, "", 1, 1, 0, ProgressClose); }

}  // namespace

class PubProgressTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row. A failed check returns before
    // the test's own Close, and the window left open would otherwise be reused by the next test.
    void cleanup() {
        if (PubProgress) Close();
    }
    void openShowsTheWindowWithoutItsCancelRow();
    void stepsMoveLabelAndBar_data();
    void stepsMoveLabelAndBar();
    void emptyRangeKeepsTheBarEmpty();
    void stepAndCloseWithoutAWindowDoNothing();
    void windowClosedByTheUserStopsMovingButStillCloses();
    void openingAgainReusesTheWindow();
    void stepLetsWaitingEventsRun();
    void manyStepsArePaintedAFewTimesASecondAndTheLastWhenThePassEnds();
};

void PubProgressTest::openShowsTheWindowWithoutItsCancelRow() {
    QVERIFY(Open(1, 250));
    QVERIFY(PubProgress);
    TPubProgress& window = *PubProgress;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("正在导入,请稍候..."));
    QCOMPARE(window.Label1->text(), QStringLiteral("正在处理"));
    QCOMPARE(window.Label3->text(), QStringLiteral("工作进度"));
    QCOMPARE(window.LabelText->text(), QStringLiteral("...."));
    QCOMPARE(window.BitBtn1->text(), QStringLiteral("取 消"));
    // The button exists and has its text, but its row stays hidden.
    QVERIFY(!window.BitBtn1->isVisible());
    QCOMPARE(window.frameGeometry().height(), 80);
    QCOMPARE(window.width(), 376);
    QCOMPARE(window.ProgressBar1->geometry(), QRect(72, 28, 286, 12));
    QCOMPARE(window.ProgressBar1->minimum(), 0);
    // 250 - 1: the range is shifted so that the base lies at 0.
    QCOMPARE(window.ProgressBar1->maximum(), 249);
    QCOMPARE(window.Cancelled, 0);
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!window.isModal());
    const QRect screen = window.screen()->geometry();
    // One pixel of tolerance, because the centre of a rectangle is rounded to whole pixels.
    QVERIFY(qAbs(window.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(window.frameGeometry().center().y() - screen.center().y()) <= 1);
}

void PubProgressTest::stepsMoveLabelAndBar_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("bar");
    QTest::newRow("first record") << 1 << 0;
    QTest::newRow("middle") << 60 << 59;
    QTest::newRow("last record") << 101 << 100;
    // The label still changes to "0"; the bar keeps the 30 that the earlier step to 31 gave it.
    QTest::newRow("zero leaves the bar") << 0 << 30;
    // 500 - 1 = 499 has to be cut to 100 before it reaches the bar: QProgressBar ignores a value
    // outside its range and would stay at 30.
    QTest::newRow("beyond the maximum stays full") << 500 << 100;
}

void PubProgressTest::stepsMoveLabelAndBar() {
    QFETCH(int, position);
    QFETCH(int, bar);
    QVERIFY(Open(1, 101));
    // Puts the bar at 31 - 1 = 30, a value no other row expects, so that a bar left alone differs
    // from one set to 0 or to full.
    QVERIFY(Step("31", 1, 31));
    QTest::qWait(TPubProgress::kShowIntervalMs + 10);  // steps are shown at most so often
    QVERIFY(Step(std::to_string(position), 1, position));
    QCOMPARE(PubProgress->LabelText->text(), QString::number(position));
    QCOMPARE(PubProgress->ProgressBar1->value(), bar);
    QVERIFY(Close());
    QVERIFY(!PubProgress);
}

void PubProgressTest::emptyRangeKeepsTheBarEmpty() {
    // The differences are 0 and -3. A QProgressBar whose minimum and maximum are both 0 shows a
    // busy animation, so the window has to keep a real range and still hold the value at 0 when a
    // step goes one past the base.
    for (const auto& [base, maximum] : {std::pair{1, 1}, std::pair{5, 2}}) {
        QVERIFY(Open(base, maximum));
        QVERIFY(Step("1", base, base + 1));
        QProgressBar* bar = PubProgress->ProgressBar1;
        QVERIFY(bar->maximum() > bar->minimum());  // no busy animation
        QCOMPARE(bar->value(), 0);
        QVERIFY(Close());
    }
}

void PubProgressTest::stepAndCloseWithoutAWindowDoNothing() {
    QVERIFY(!PubProgress);
    QVERIFY(!Step("1", 1, 1));
    QVERIFY(!Close());
    QVERIFY(!PubProgress);
}

void PubProgressTest::windowClosedByTheUserStopsMovingButStillCloses() {
    QVERIFY(Open(1, 11));
    QVERIFY(Step("2", 1, 2));
    TPubProgress* window = PubProgress;
    window->close();
    QVERIFY(!window->isVisible());
    QCOMPARE(window->Cancelled, 1);
    QCOMPARE(PubProgress, window);  // closing only hides it

    // After the close a step returns false and changes neither label nor bar: they keep "2" and 2
    // - 1 = 1.
    QVERIFY(!Step("5", 1, 5));
    QCOMPARE(window->LabelText->text(), QStringLiteral("2"));
    QCOMPARE(window->ProgressBar1->value(), 1);

    // The raw pointer dangles once Close deletes the window; the QPointer turns null instead,
    // which shows that the deletion has happened by the time Close returns.
    QPointer<TPubProgress> watch(window);
    QVERIFY(Close());
    QVERIFY(!PubProgress);
    QVERIFY(watch.isNull());
}

void PubProgressTest::openingAgainReusesTheWindow() {
    QVERIFY(Open(1, 11));
    TPubProgress* window = PubProgress;
    // The button is hidden, so its handler is called directly to cancel.
    window->BitBtn1Click();
    QVERIFY(ShowProgress("第二次"_cp, "", 0, 40, 1, ProgressOpen));
    QCOMPARE(PubProgress, window);
    QCOMPARE(window->windowTitle(), QStringLiteral("第二次"));
    QCOMPARE(window->ProgressBar1->maximum(), 40);
    // Opening again renews title and range but does not clear the cancellation, so the following
    // step is still refused.
    QCOMPARE(window->Cancelled, 1);
    QVERIFY(!Step("1", 0, 1));
}

void PubProgressTest::stepLetsWaitingEventsRun() {
    QVERIFY(Open(1, 11));
    bool ran = false;
    // A zero timer fires only when events are processed, so the flag can be set only if Step
    // itself processes them before it returns.
    QTimer::singleShot(0, [&] { ran = true; });
    QVERIFY(Step("1", 1, 1));
    QVERIFY(ran);
}

namespace {

// Counts the paintings of a widget and notes what the progress window showed at the last one.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QString lastLabel;
    int lastValue = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter runs before the widget handles the event, so it notes the text and value
        // about to be painted. The null check covers a painting that arrives when PubProgress no
        // longer points to a window.
        if (event->type() == QEvent::Paint && PubProgress) {
            ++paints;
            lastLabel = PubProgress->LabelText->text();
            lastValue = PubProgress->ProgressBar1->value();
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// An import steps once per record: a large one makes 100,000 steps and more in a pass. Painting at
// each made the window import several times slower than the command line.
void PubProgressTest::manyStepsArePaintedAFewTimesASecondAndTheLastWhenThePassEnds() {
    constexpr int kSteps = 100000;
    QVERIFY(Open(1, kSteps));
    QVERIFY(QTest::qWaitForWindowExposed(PubProgress));
    PaintCounter label, bar;
    // Installed after the window is exposed, so the paintings of its first appearance are mostly
    // over and do not use up the allowance.
    PubProgress->LabelText->installEventFilter(&label);
    PubProgress->ProgressBar1->installEventFilter(&bar);
    // Each record takes 10 microseconds of work: the pass lasts a second or so.
    QElapsedTimer clock, work;
    clock.start();
    for (int record = 1; record <= kSteps; ++record) {
        work.start();
        while (work.nsecsElapsed() < 10000) {
        }
        QVERIFY(Step(std::to_string(record), 1, record));
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    // One painting per interval of the measured time, plus two to spare for the rounding down and
    // the ends of the pass. If the interval were 50 ms, 1.2 s would allow 24 + 2 = 26.
    const int allowed = static_cast<int>(seconds * 1000 / TPubProgress::kShowIntervalMs) + 2;
    qInfo("%d steps in %.2f s: label painted %d times, bar %d times", kSteps, seconds, label.paints, bar.paints);
    QVERIFY2(label.paints <= allowed && bar.paints <= allowed,
             qPrintable(QStringLiteral("%1 and %2 paintings, %3 allowed").arg(label.paints).arg(bar.paints).arg(allowed)));
    // ... and the window still moves during the pass.
    QVERIFY2(label.paints >= 2 && bar.paints >= 2, qPrintable(QString::number(label.paints)));

    QVERIFY(Close());
    // The window is gone by now, so its last state is read from the counters. The final step may
    // have fallen inside an interval; Close has to paint it before deleting the window, with the
    // bar at 100000 - 1.
    QCOMPARE(label.lastLabel, QString::number(kSteps));
    QCOMPARE(bar.lastValue, kSteps - 1);
}

QTEST_MAIN(PubProgressTest)
#include "pub_progress_test.moc"
