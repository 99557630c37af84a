// The home page fed by the real bus thread: the MVB driver on the
// controller emulator's pseudo-terminal, the scripted vehicle sending its
// ports. Values arrive on the page, follow the vehicle, and turn to the
// stale rendering once the vehicle's units fall silent for more than 10 s;
// a controller that falls silent in the middle of a cycle turns them to the
// no-data look 3 s after the last completed cycle, not a reply timeout
// later.

#include "shell_fixture.h"

#include "bus/mvb_thread.h"
#include "support/log_capture.h"
#include "support/mvb_emulator.h"
#include "support/promise_time.h"
#include "support/scripted_vehicle.h"

#include <QLCDNumber>
#include <QRegularExpression>

class TestHomeLive : public QObject {
    Q_OBJECT

private slots:
    void liveValuesThenStale();
    void silentControllerShowsNoDataOnTime();
};

namespace {

const char kScenario[] = "0 loco 31005 31006\n"
                         "0 catenary 25.0\n"
                         "0 battery 110.0\n"
                         "0 brake_pipe 5.0\n"
                         "0 reservoir high\n"
                         "0 panto up\n"
                         "0 breaker closed\n"
                         "0 direction forward\n";

// The bus thread's record of a stalled cycle: how long no cycle had
// completed when it first published the no-data image; -1 without one.
// `count`: the records.
qint64 noDataAfterMs(const QStringList &lines, int *count)
{
    static const QRegularExpression stalled(QStringLiteral("no cycle completed for (\\d+) ms"));
    qint64 ms = -1;
    *count = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = stalled.match(line);
        if (m.hasMatch()) {
            if (ms < 0)
                ms = m.captured(1).toLongLong();
            ++*count;
        }
    }
    return ms;
}

// The window with its bus thread on the emulator, the vehicle sending
// `scenario`, once the controller is in full operation.
void openOnTheBus(ShellFixture &f, MvbEmulator &emulator, ScriptedVehicle &vehicle, const QString &scenario)
{
    QVERIFY(emulator.start());
    qputenv("DDU_MVB_TTY", emulator.devicePath().toLocal8Bit());
    QVERIFY(vehicle.load(scenario));
    vehicle.publish();
    f.open();
    QTRY_COMPARE_WITH_TIMEOUT(MVB_HW_Enable.load(), 0, testsupport::scaledMs(60000));
}

int firstLineWith(const QStringList &lines, const QString &text)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(text))
            return i;
    }
    return -1;
}

} // namespace

void TestHomeLive::liveValuesThenStale()
{
    ShellFixture f(1);
    MvbEmulator emulator; // bus time advanced by the vehicle
    ScriptedVehicle vehicle(emulator);
    openOnTheBus(f, emulator, vehicle, QLatin1String(kScenario) + QLatin1String("0 speed 0 80 20000\n"));
    if (QTest::currentTestFailed())
        return;

    const auto runUntil = [&](auto done) { return runVehicleUntil(vehicle, done); };
    Ui_MainWindow &ui = f.ui();
    QVERIFY(runUntil([&] { return ui.l1_locono->text() == QLatin1String("31005"); }));
    QVERIFY(runUntil([&] { return ui.uprim_val->value() == 25.0 && ui.vbat->value() == 110.0; }));
    QCOMPARE(ui.uprim_val->styleSheet(), QStringLiteral("color: rgb(0,120,8);"));
    QCOMPARE(ui.mr_sign->text(), QStringLiteral(">"));
    QCOMPARE(ui.panto->pixmap().cacheKey(), pictures().picture("panto_upgreen.png").cacheKey());
    QCOMPARE(ui.gaugeWidget_4->threshold(), 100.0); // 31005
    // The speed ramp reaches the gauge.
    QVERIFY(runUntil([&] { return ui.gaugeWidget_4->value() >= 10; }));

    // Every unit falls silent: after 10 s of bus time the ports are stale.
    for (const QString &unit : ScriptedVehicle::units())
        QVERIFY(vehicle.append(QStringLiteral("%1 stop %2").arg(vehicle.elapsedMs()).arg(unit)));
    vehicle.step(0);
    vehicle.step(11000);
    QVERIFY(runUntil([&] { return ui.uprim_val->styleSheet() == QLatin1String("color: #595959;"); }));
    QVERIFY(runUntil([&] { return ui.vbat->styleSheet() == QLatin1String("color: #595959;"); }));
    QCOMPARE(ui.panto->pixmap().cacheKey(), pictures().picture("panto_nomvb.png").cacheKey());
    QVERIFY(ui.mr_sign->text().isEmpty());
    emulator.stop();
}

// The controller falls silent in the middle of a cycle, with the board's
// reply timeout (1 s): each failed exchange then waits a reply timeout and
// resynchronises behind a no-operation that is not answered either, so the
// stalled cycle reaches no port access for seconds, and the link counts as
// lost only after 12 s. The screen's values must turn to the no-data look
// not before 3 s and not after 3.5 s of the last completed cycle.
//
// How it is timed: by the program's own evidence, not by when this test
// looks. The bus thread times the cycles (the bound runs from the end of
// the last completed one) and writes, as it publishes the no-data image,
// how long no cycle had completed then; the next refresh tick, one timer
// interval later at most, draws it. So the screen turned at most that age
// plus a tick interval after the last cycle, however late this test's
// polling sees it on a loaded machine.
void TestHomeLive::silentControllerShowsNoDataOnTime()
{
    ShellFixture f(1);
    MvbEmulator emulator;
    ScriptedVehicle vehicle(emulator);
    openOnTheBus(f, emulator, vehicle, QLatin1String(kScenario));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(siu_replyTimeout(), kSiuDefaultReplyTimeoutMs);

    Ui_MainWindow &ui = f.ui();
    QVERIFY(runVehicleUntil(vehicle, [&] {
        return ui.l1_locono->text() == QLatin1String("31005") && ui.uprim_val->value() == 25.0;
    }));
    QCOMPARE(ui.uprim_val->styleSheet(), QStringLiteral("color: rgb(0,120,8);"));

    LogCapture log;
    // The controller answers slowly (each exchange 150 ms late, within the
    // reply timeout) until the cycle in progress has spent 8 exchanges,
    // over a second, since the last cycle completed (the bus thread
    // publishes an image at each), then falls silent: the bound then
    // passes while the link waits in a failing exchange, not as a port
    // access ends (each failing one takes a reply timeout, the next also
    // the wait for what the silence owes and a no-operation's timeout).
    MvbEmulator::FaultRule slow;
    slow.fault = MvbEmulator::Fault::Delay;
    slow.delayMs = 150;
    slow.times = -1;
    emulator.addFault(slow);
    quint64 cycles = publishedImageCount();
    quint64 exchangesBefore = emulator.counters().exchanges;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const quint64 exchanges = emulator.counters().exchanges;
            if (publishedImageCount() != cycles) {
                cycles = publishedImageCount();
                exchangesBefore = exchanges;
            }
            return exchanges - exchangesBefore >= 8;
        }(),
        testsupport::scaledMs(20000));
    MvbEmulator::FaultRule silent;
    silent.fault = MvbEmulator::Fault::Silence;
    silent.times = -1;
    emulator.clearFaults();
    emulator.addFault(silent);

    int lines = 0;
    QTRY_VERIFY_WITH_TIMEOUT(noDataAfterMs(log.lines(), &lines) >= 0, testsupport::scaledMs(20000));
    const qint64 publishedAfterMs = noDataAfterMs(log.lines(), &lines);
    const qint64 drawnByMs = publishedAfterMs + timer1->interval();
    const QString record = log.lines().join('\n');
    QVERIFY2(publishedAfterMs >= Mvb_Thread::kNoCycleNoDataMs, qPrintable(record));
    QVERIFY2(drawnByMs <= testsupport::promiseMs(3500), qPrintable(record));
    QCOMPARE(lines, 1);
    // The page shows the no-data look.
    QTRY_COMPARE_WITH_TIMEOUT(ui.uprim_val->styleSheet(), QStringLiteral("color: #595959;"),
                              testsupport::scaledMs(5000));
    QCOMPARE(ui.vbat->styleSheet(), QStringLiteral("color: #595959;"));
    QCOMPARE(ui.panto->pixmap().cacheKey(), pictures().picture("panto_nomvb.png").cacheKey());
    // The stall showed it, not the loss of the link (which publishes the
    // no-data image too, 12 s into the silence).
    const int lost = firstLineWith(log.lines(), QStringLiteral("link lost"));
    QVERIFY2(lost < 0 || lost > firstLineWith(log.lines(), QStringLiteral("no cycle completed")), qPrintable(record));
    emulator.stop();
}

QTEST_MAIN(TestHomeLive)
#include "test_home_live.moc"
