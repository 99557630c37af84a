// Controller bring-up and register operations against the emulator.

#include "mvb_fixture.h"
#include "support/stderr_capture.h"

#include <QTemporaryDir>

#include <set>

using Fault = MvbEmulator::Fault;
using Rule = MvbEmulator::FaultRule;
using Traced = MvbEmulator::TracedCommand;
Q_DECLARE_METATYPE(MvbEmulator::FaultRule)

namespace {

// The reply timeout where a reply is meant to be missing and no other reply
// of the call has to come in time: short, as each missing reply costs it.
// A bring-up step that a missing reply is to fail, after many replies that
// must come, waits kMissingAmongRepliesTimeoutMs; everywhere else, a
// bring-up that must succeed past a missing reply among its thousands
// included, the tests wait patiently.
constexpr int kTimeoutMs = 300;
const QString kSiuStars(33, '*');

// What a failed bring-up said and what the link and the controller saw.
QString describeFailure(EmulatedLink &link, const LogCapture &log)
{
    const SiuLinkStats stats = siu_linkStats();
    const MvbEmulator::Counters c = link.emulator.counters();
    return log.lines().join('\n')
        + QString("\nlink: %1 exchanges, %2 failed; controller: %3 frames, %4 stray bytes, %5 bytes in, %6 out")
              .arg(stats.exchanges).arg(stats.failures).arg(c.frames).arg(c.strayBytes).arg(c.bytesIn).arg(c.bytesOut);
}
const QString kMvbStars(34, '*');

// The bring-up as the main window runs it; the activation result.
int bringUp()
{
    siu_Init();
    mvb_init();
    mvb_setDeviceAddress(0);
    return mvb_activate();
}

// A refused or unanswered write is sent again a few times, so a write
// fault that is to fail a step lasts; a read fault hits once.
Rule fault(Fault kind, int address, int command, int skip = 0)
{
    Rule rule;
    rule.fault = kind;
    rule.address = address;
    rule.command = command;
    rule.skip = skip;
    rule.times = command == MvbEmulator::WriteCommand ? -1 : 1;
    return rule;
}

} // namespace

class TestMvbBringUp : public QObject {
    Q_OBJECT

private slots:
    void bringUpReachesFullOperation();
    void esdModeLeavesTheDecoderAlone();
    void failingStepStopsTheBringUp_data();
    void failingStepStopsTheBringUp();
    void bringUpWithoutDeviceFails();
    void refusedClearingFailsTheBringUp();
    void readModifyWriteIgnoresEarlierFailures();
    void deviceAddress();
    void supervisionRegister_data();
    void supervisionRegister();
    void refusedActivation();
};

void TestMvbBringUp::bringUpReachesFullOperation()
{
    EmulatedLink link;
    QVERIFY(link.emulator.start());
    qputenv("DDU_MVB_TTY", link.emulator.devicePath().toLocal8Bit());
    link.emulator.setTraceEnabled(true);
    MVB_Enable_EMD = true;
    LogCapture log;
    siu_resetLinkStats();

    QCOMPARE(int(siu_Init()), 0);
    QVERIFY2(mvb_init() == 0, qPrintable(describeFailure(link, log)));
    QCOMPARE(int(mvb_setDeviceAddress(0)), 0);
    QCOMPARE(int(mvb_activate()), 0);

    QStringList lines = log.lines();
    // A pseudo-terminal refuses the low-latency request; that is no failure.
    lines.removeIf([](const QString &l) { return l.startsWith("SIU:Low latency"); });
    const QStringList expected = {
        kSiuStars, "SIU:Initializing UART...", "SIU:Success!", kSiuStars,
        kMvbStars, "MVB: Initializing MVB_v2.1.1...", "MVB: Formatting PIT...",
        "MVB: Formatting PCS...", "MVB: MVBC set to EMD Mode!!", "MVB: Formatting LA-DA...",
        "MVB: OK!!", kMvbStars};
    QCOMPARE(lines, expected);
    QCOMPARE(mvb_major_version.load(), 2u);
    QCOMPARE(mvb_minor_version.load(), 1u);
    QCOMPARE(mvb_build_number.load(), 1u);

    QCOMPARE(link.emulator.word(TM_SCR), quint16(0x0707));
    QCOMPARE(link.emulator.word(TM_MCR), quint16(0x9082));
    QCOMPARE(link.emulator.word(TM_DR), quint16(0x6020));
    QCOMPARE(link.emulator.word(TM_DAOK), quint16(0x0094));

    // Formatting clears every PIT word, the first two words of each 16-byte
    // block of the PCS area and the first 8 KB of the data area (a write
    // whose reply came late is sent again: each word counts once).
    const auto trace = link.emulator.trace();
    const auto writes = writesOf(trace);
    const auto count = [&](int from, int to) {
        std::set<quint16> cleared;
        for (const Traced &t : writes) {
            if (t.address >= from && t.address <= to && t.value == 0)
                cleared.insert(t.address);
        }
        return int(cleared.size());
    };
    QCOMPARE(count(0x0000, 0x1FFE), 4096);
    QCOMPARE(count(0xC000, 0xDFFE), 1024);
    QCOMPARE(count(0x4000, 0x5FFE), 4096);
    QCOMPARE(link.emulator.word(0x6000), quint16(0)); // beyond the formatted area
    // Every exchange of the bring-up is one command.
    QCOMPARE(siu_linkStats().exchanges, quint64(trace.size()));
}

void TestMvbBringUp::esdModeLeavesTheDecoderAlone()
{
    EmulatedLink link;
    QVERIFY(link.open());
    link.emulator.setTraceEnabled(true);
    MVB_Enable_EMD = false;
    LogCapture log;

    QVERIFY2(mvb_init() == 0, qPrintable(describeFailure(link, log)));
    QVERIFY(log.lines().contains("MVB: MVBC set to ESD Mode!!"));
    QCOMPARE(log.lines().at(log.lines().size() - 2), QString("MVB: OK!!"));
    for (const Traced &t : link.emulator.trace())
        QVERIFY(t.address != TM_DR);
    MVB_Enable_EMD = true;
}

void TestMvbBringUp::failingStepStopsTheBringUp_data()
{
    QTest::addColumn<Rule>("rule");         // fault == Replace: none
    QTest::addColumn<int>("forcedAddress"); // -1: none
    QTest::addColumn<int>("forcedValue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lastCommand"); // kind and address of the last command sent

    const Rule none = fault(Fault::Replace, -2, MvbEmulator::AnyCommand);
    const int R = MvbEmulator::ReadCommand;
    const int W = MvbEmulator::WriteCommand;
    QTest::newRow("2 reset mode refused")
        << fault(Fault::Nak, 0xFF80, W) << -1 << 0 << "MVB: Set MVB to reset mode failed!!" << "W ff80";
    // Each reply never comes: once the link has given it up as lost, the
    // write is sent again, and goes unanswered again.
    QTest::newRow("2 reset mode unanswered")
        << fault(Fault::Silence, 0xFF80, W) << -1 << 0 << "MVB: Set MVB to reset mode failed!!" << "W ff80";
    QTest::newRow("3 configure mode read unanswered")
        << fault(Fault::Silence, 0x3F80, R) << -1 << 0 << "MVB: Setting MVBC to configure mode failed!!"
        << "R 3f80";
    QTest::newRow("3 configure mode write refused")
        << fault(Fault::Nak, 0x3F80, W) << -1 << 0 << "MVB: Setting MVBC to configure mode failed!!"
        << "W 3f80";
    QTest::newRow("4 configure mode not reached")
        << none << 0x3F80 << 0x0703 << "MVB: MVBC not set to configure mode!!" << "R 3f80";
    QTest::newRow("4 configure mode check unanswered")
        << fault(Fault::Silence, 0x3F80, R, 1) << -1 << 0 << "MVB: MVBC not set to configure mode!!"
        << "R 3f80";
    QTest::newRow("5 64 KB mode refused")
        << fault(Fault::Nak, 0x3F84, W) << -1 << 0 << "MVB: Setting MVBC to 64KB failed!!" << "W 3f84";
    QTest::newRow("7 configure mode after memory change refused")
        << fault(Fault::Nak, 0xFF80, W, 1) << -1 << 0
        << "MVB: Memory mode changed.Setting MVBC to configure mode failed!!" << "W ff80";
    QTest::newRow("8 status-control not 0x0705")
        << none << 0xFF80 << 0x0707 << "MVB: 64KB memory.SCR not set!!" << "R ff80";
    QTest::newRow("9 memory configuration not 0x9082")
        << none << 0xFF84 << 0x9080 << "MVB: MCR not set!!" << "R ff84";
    QTest::newRow("11 decoder refused")
        << fault(Fault::Nak, 0xFF88, W) << -1 << 0 << "MVB: Configuration of Decoder failed!!" << "W ff88";
}

void TestMvbBringUp::failingStepStopsTheBringUp()
{
    QFETCH(Rule, rule);
    QFETCH(int, forcedAddress);
    QFETCH(int, forcedValue);
    QFETCH(QString, text);
    QFETCH(QString, lastCommand);
    EmulatedLink link(rule.fault == Fault::Silence ? kMissingAmongRepliesTimeoutMs : kPatientReplyTimeoutMs);
    QVERIFY(link.open());
    link.emulator.setTraceEnabled(true);
    if (rule.address != -2)
        link.emulator.addFault(rule);
    if (forcedAddress >= 0)
        link.emulator.forceRead(quint16(forcedAddress), quint16(forcedValue));
    MVB_Enable_EMD = true;
    LogCapture log;

    QCOMPARE(int(mvb_init()), -1);
    QCOMPARE(log.lines().last(), text);
    QCOMPARE(log.lines().count(text), 1);
    QVERIFY(!log.lines().contains("MVB: OK!!"));
    if (!text.contains("Decoder"))
        QVERIFY(!log.lines().contains("MVB: Formatting PIT..."));
    QVERIFY(!log.lines().contains("MVB: Formatting LA-DA..."));

    // No command of a later step reached the controller.
    const auto trace = link.emulator.trace();
    QVERIFY(!trace.empty());
    const Traced last = trace.back();
    QCOMPARE(QString("%1 %2").arg(last.kind).arg(last.address, 4, 16, QChar('0')), lastCommand);
}

void TestMvbBringUp::bringUpWithoutDeviceFails()
{
    QTemporaryDir dir;
    qputenv("DDU_MVB_TTY", (dir.path() + "/ttyO3").toLocal8Bit());
    siu_setReplyTimeout(kTimeoutMs);
    LogCapture log;
    StderrCapture direct;
    QVERIFY(direct.capturing());

    QCOMPARE(bringUp(), -1);
    // Retried every few seconds for as long as the device is missing: its
    // line goes through the log (and its bound), none past it.
    const QByteArray written = direct.written();
    QVERIFY2(written.isEmpty(), written.constData());
    const QStringList lines = log.lines();
    QVERIFY2(lines.contains("open_port: Unable to open port - " + dir.path() + "/ttyO3: No such file or directory"),
             qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("SIU:Open Port failed!"));
    QVERIFY(lines.contains("MVB: Set MVB to reset mode failed!!"));
    QVERIFY(!lines.contains("MVB: OK!!"));
    QCOMPARE(lines.last(), QString("MVB: MVB to full-op failed!!"));
    siu_setReplyTimeout(kSiuDefaultReplyTimeoutMs);
}

void TestMvbBringUp::refusedClearingFailsTheBringUp()
{
    // One refused write among the thousands that clear the traffic memory
    // is sent again and the bring-up succeeds.
    {
        EmulatedLink link;
        QVERIFY(link.open());
        Rule twice = fault(Fault::Nak, 0x0010, MvbEmulator::WriteCommand);
        twice.times = 2;
        link.emulator.addFault(twice);
        MVB_Enable_EMD = true;
        LogCapture log;
        siu_resetLinkStats();
        QVERIFY2(mvb_init() == 0, qPrintable(describeFailure(link, log)));
        QVERIFY(log.lines().contains("MVB: OK!!"));
    }
    // So is an unanswered one, once the link has waited out its answer: it
    // is not taken for a later reply, and the write sent again is answered.
    // Every other of the thousands of replies must come within the reply
    // timeout, and a register read that misses it fails the bring-up: the
    // link waits patiently, which the one missing reply costs three times.
    {
        EmulatedLink link;
        QVERIFY(link.open());
        Rule once = fault(Fault::Silence, 0x0010, MvbEmulator::WriteCommand);
        once.times = 1;
        link.emulator.addFault(once);
        link.emulator.setTraceEnabled(true);
        MVB_Enable_EMD = true;
        LogCapture log;
        siu_resetLinkStats();
        QVERIFY2(mvb_init() == 0, qPrintable(describeFailure(link, log)));
        QVERIFY(log.lines().contains("MVB: OK!!"));
        QCOMPARE(int(link.emulator.word(0x0010)), 0);
        int writesOfTheWord = 0;
        for (const auto &command : writesOf(link.emulator.trace()))
            writesOfTheWord += command.address == 0x0010 ? 1 : 0;
        QCOMPARE(writesOfTheWord, 2);
    }

    // A word that is refused every time: the bring-up must not report
    // success over a partly cleared table, and stops clearing at once.
    EmulatedLink link;
    QVERIFY(link.open());
    link.emulator.addFault(fault(Fault::Nak, 0x0010, MvbEmulator::WriteCommand));
    link.emulator.setTraceEnabled(true);
    MVB_Enable_EMD = true;
    LogCapture log;

    QCOMPARE(int(mvb_init()), -1);
    QCOMPARE(log.lines().last(), QString("MVB: Formatting of the traffic memory failed!!"));
    QVERIFY(!log.lines().contains("MVB: OK!!"));
    int clears = 0;
    for (const Traced &c : link.emulator.trace())
        clears += c.kind == 'W' && c.address < 0xE000 && c.address != 0x0010 ? 1 : 0;
    QVERIFY2(clears < 20, qPrintable(QString::number(clears)));
}

void TestMvbBringUp::readModifyWriteIgnoresEarlierFailures()
{
    EmulatedLink link(kTimeoutMs);
    QVERIFY(link.open());
    link.operational();
    Rule late = fault(Fault::Delay, 0x4000, MvbEmulator::WriteCommand);
    late.delayMs = MvbEmulator::kHeld;
    link.emulator.addFault(late);

    QCOMPARE(int(siu_WriteCommand(0x4000, 0)), -1);
    QCOMPARE(int(siu_ReadByteFailure), 1);
    QVERIFY(releaseHeldReplies(link.emulator));
    // The earlier unanswered write does not fail this register update.
    siu_setReplyTimeout(kPatientReplyTimeoutMs);
    QCOMPARE(int(mvb_setInternalReg(TM_DR, 0x6020)), 0);
    QCOMPARE(link.emulator.word(TM_DR), quint16(0x6020));
    QCOMPARE(int(siu_ReadByteFailure), 0);

    // Its own unanswered read does, and nothing is written.
    siu_setReplyTimeout(kTimeoutMs);
    link.emulator.setTraceEnabled(true);
    link.emulator.addFault(fault(Fault::Silence, TM_DAOK, MvbEmulator::ReadCommand));
    QCOMPARE(int(mvb_setInternalReg(TM_DAOK, 0x94)), -1);
    QCOMPARE(int(siu_ReadByteFailure), 0);
    QCOMPARE(int(writesOf(link.emulator.trace()).size()), 0);
}

void TestMvbBringUp::deviceAddress()
{
    EmulatedLink link;
    QVERIFY(link.open());
    link.operational();
    link.emulator.setWord(TM_DAOK, 0);
    link.emulator.setWord(TM_DAOR, 0x0012);
    link.emulator.setTraceEnabled(true);

    QCOMPARE(int(mvb_setDeviceAddress(256)), -1);
    QCOMPARE(link.emulator.counters().frames, 0ull);

    QCOMPARE(int(mvb_setDeviceAddress(0)), 0);
    const std::vector<Traced> expected = {
        {'R', TM_DAOR, 0x0012}, {'W', TM_DAOR, 0x0012}, {'R', TM_DAOK, 0}, {'W', TM_DAOK, 0x0094}};
    QCOMPARE(describe(link.emulator.trace()), describe(expected));

    link.emulator.setWord(TM_DAOK, 0xFF);
    QCOMPARE(int(mvb_getDeviceAddress()), 0xFF);
    link.emulator.setWord(TM_DAOK, 0x94);
    QCOMPARE(int(mvb_getDeviceAddress()), 0);
}

void TestMvbBringUp::supervisionRegister_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("docks");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("written"); // -1: nothing sent
    QTest::newRow("1 ms, 8 docks") << 1 << 8 << 0 << 0x1008;
    QTest::newRow("256 ms, 1023 docks") << 9 << 1023 << 0 << 0x93FF;
    QTest::newRow("1024 docks") << 1 << 1024 << -1 << -1;
    QTest::newRow("interval code 10") << 10 << 4 << -1 << -1;
}

void TestMvbBringUp::supervisionRegister()
{
    QFETCH(int, interval);
    QFETCH(int, docks);
    QFETCH(int, result);
    QFETCH(int, written);
    EmulatedLink link;
    QVERIFY(link.open());
    link.operational();

    QCOMPARE(int(mvb_configureSTSR(TM_STSR_INTERVAL(interval), UNSIGNED16(docks))), result);
    if (written < 0)
        QCOMPARE(link.emulator.counters().frames, 0ull);
    else
        QCOMPARE(int(link.emulator.word(TM_STSR)), written);
}

void TestMvbBringUp::refusedActivation()
{
    EmulatedLink link;
    QVERIFY(link.open());
    link.operational();
    link.emulator.setWord(TM_SCR, 0x0705);
    link.emulator.addFault(fault(Fault::Nak, TM_SCR, MvbEmulator::WriteCommand));
    LogCapture log;
    QCOMPARE(int(mvb_activate()), -1);
    QCOMPARE(log.lines(), QStringList{"MVB: MVB to full-op failed!!"});
    QCOMPARE(link.emulator.word(TM_SCR), quint16(0x0705));
}

QTEST_GUILESS_MAIN(TestMvbBringUp)
#include "test_mvb_bringup.moc"
