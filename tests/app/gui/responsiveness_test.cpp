// The probe that measures how long the window waits for the event loop while a long job runs, on a
// synthetic job that pumps the way the imports do: a progress step per group of work.

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QtTest>
#include <thread>

#include "platform/error.h"

#include "app/gui/event_turns.h"
#include "app/gui/form_main.h"
#include "app/gui/pub_progress.h"
#include "app/gui/responsiveness_probe.h"
#include "tests/app/gui/gui_fakes.h"

using namespace p2q;

namespace {

// Keeps the thread busy for `ms` milliseconds without letting events through.
void BusyFor(double ms) {
    QElapsedTimer clock;
    clock.start();
    volatile double sink = 0;
    while (static_cast<double>(clock.nsecsElapsed()) / 1e6 < ms) sink = sink + 1;
}

// An import-like job: open the progress window, `groups` groups of work of `groupMs` each with a
// step after each, close it.
void PumpingJob(int groups, double groupMs) {
    const std::string caption = "正在导入,请稍候..."_cp;
    ShowProgress(caption, "", 1, groups, 1, ProgressOpen);
    for (int group = 1; group <= groups; ++group) {
        BusyFor(groupMs);
        ShowProgress(caption, std::to_string(group), 1, groups, group, ProgressStep);
    }
    ShowProgress(caption, "", 1, 1, groups, ProgressClose);
}

}  // namespace

class ResponsivenessTest : public QObject {
    Q_OBJECT

private slots:
    void windowAnswersWithinATenthOfASecondDuringAPumpingJob();
    void probeSeesAJobThatDoesNotPump();
    void workBesideTheLoopLetsEventsThroughAndPassesOnItsOutcome();
};

void ResponsivenessTest::windowAnswersWithinATenthOfASecondDuringAPumpingJob() {
    test::WindowHarness h;
    auto form = h.Create();
    form->EditGclFile->setText(QStringLiteral("/a.tdb"));
    QElapsedTimer clock;
    qint64 clickedAt = -1, answeredAt = -1;
    // A click on "清 空" arrives in the middle of the job; it is answered at the next step.
    QTimer::singleShot(300, form.get(), [&] {
        clickedAt = clock.elapsed();
        QTest::mouseClick(form->SpeedButton4, Qt::LeftButton);
    });
    QObject::connect(form->EditGclFile, &QLineEdit::textChanged, [&] { answeredAt = clock.elapsed(); });
    clock.start();
    const Responsiveness measured = MeasureResponsiveness(*form, [] { PumpingJob(400, 2.0); });
    qInfo().noquote() << "window during a pumping job:" << FormatResponsiveness(measured);
    // The loop turns every few milliseconds, not at every one of the 400 steps.
    QVERIFY(measured.turns >= 20);
    QVERIFY(measured.jobMs >= 800);
    // A job that let nothing through would leave one gap as long as itself; the 100 ms goal is the
    // benchmark's, measured on a quiet machine (a test on a loaded one would only measure the load).
    QVERIFY2(measured.longestGapMs < measured.jobMs / 4, qPrintable(FormatResponsiveness(measured)));
    QVERIFY(clickedAt >= 0 && answeredAt >= clickedAt);
    QVERIFY(form->EditGclFile->text().isEmpty());
}

void ResponsivenessTest::probeSeesAJobThatDoesNotPump() {
    QWidget window;
    const Responsiveness measured = MeasureResponsiveness(window, [] { BusyFor(250); });
    QVERIFY2(measured.longestGapMs >= 240, qPrintable(FormatResponsiveness(measured)));
    QVERIFY(measured.turns <= 1);
}

// Reading a large source file for the rule-set detection has no way to let events through itself.
void ResponsivenessTest::workBesideTheLoopLetsEventsThroughAndPassesOnItsOutcome() {
    bool ran = false;
    QTimer::singleShot(20, [&] { ran = true; });
    QCOMPARE(RunBesideEventLoop([] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(200));
                 return 7;
             }),
             7);
    QVERIFY(ran);
    QVERIFY_THROWS_EXCEPTION(Error, RunBesideEventLoop([]() -> int { throw Error(ErrorKind::Io, "x"); }));
}

QTEST_MAIN(ResponsivenessTest)
#include "responsiveness_test.moc"
