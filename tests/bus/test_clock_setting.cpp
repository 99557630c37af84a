// The DDU2 display sets its clock from the time DDU1 sends in port 3010.
// A decision table through a real DDU2 cycle, with a fixed clock and the
// recording command runner: nothing here touches the machine's clock.

#include "bus/bus_cycle.h"
#include "bus/clock_setting.h"
#include "bus/shared_state.h"
#include "platform/clock.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "support/memory_port_source.h"
#include "support/relocated_tree.h"
#include "support/state_resets.h"

#include <QtTest>

#include <memory>

namespace {

// Our own clock: 2024-03-04 12:34:56 UTC.
constexpr qint64 kNow = 1709555696;

} // namespace

class TestClockSetting : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test; without the fixed zone the expected date argument would depend
    // on the machine's setting.
    void initTestCase()
    {
        // Local time is what date takes; fix it so the expected text is known.
        qputenv("TZ", "UTC");
    }
    void init()
    {
        testsupport::RelocatedTree::Options options = testsupport::busTree();
        options.now = QDateTime::fromSecsSinceEpoch(kNow);
        options.runner = &runner;
        tree = std::make_unique<testsupport::RelocatedTree>(options);
        QVERIFY(tree->isValid());
        // Clears whatever was recorded while the tree was built, so the comparisons below see only
        // the commands the bus cycle itself runs.
        runner.clearRecords();
    }
    // Drops the tree after each test, so each data row starts from a newly built one.
    void cleanup() { tree.reset(); }

    void decisionTable_data();
    void decisionTable();
    void dateArgumentIsLocalTime();
    void failedDateLeavesTheHardwareClockAlone();

private:
    // Declared before the tree, so it is destroyed after it; the tree keeps a pointer to it
    // through options.runner.
    platform::RecordingRunner runner;
    std::unique_ptr<testsupport::RelocatedTree> tree;
};

void TestClockSetting::decisionTable_data()
{
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("sets");
    // Drift of up to 5 s either way leaves the clock alone, and 6 s sets it. A stale port never
    // sets it. A time at or before 2018-01-01 00:00:00, or zero, is refused.
    QTest::newRow("fresh, 3 s ahead") << true << kNow + 3 << false;
    QTest::newRow("fresh, 5 s behind") << true << kNow - 5 << false;
    QTest::newRow("fresh, 6 s ahead") << true << kNow + 6 << true;
    QTest::newRow("fresh, 6 s behind") << true << kNow - 6 << true;
    QTest::newRow("stale, 6 s ahead") << false << kNow + 6 << false;
    QTest::newRow("fresh, an hour behind") << true << kNow - 3600 << true;
    QTest::newRow("fresh, 2018-01-01 00:00:00 exactly") << true << qint64(1514764800) << false;
    QTest::newRow("fresh, one second later") << true << qint64(1514764801) << true;
    QTest::newRow("fresh, 2017") << true << qint64(1500000000) << false;
    QTest::newRow("fresh, zero") << true << qint64(0) << false;
}

void TestClockSetting::decisionTable()
{
    QFETCH(bool, fresh);
    QFETCH(qint64, sent);
    QFETCH(bool, sets);
    // Every row fits in 32 bits. The port carries the low 16 bits first and the high 16 bits
    // second, each byte-swapped.
    const quint32 t = static_cast<quint32>(sent);
    MemoryPortSource ports;
    // The third argument is what separates a fresh port (100) from a stale one (10001).
    ports.set(3010, {ownport::Byte_Swap(quint16(t & 0xFFFF)), ownport::Byte_Swap(quint16(t >> 16))},
              fresh ? 100 : 10001);
    BusCycle cycle(ports);
    cycle.runLive(4);

    // The sent time reaches the image in every row, even when the clock is left alone.
    QCOMPARE(busImage().MVB_DDS_Date_Time, t);
    if (!sets) {
        // A refused time runs neither date nor hwclock.
        QVERIFY(runner.records().isEmpty());
        return;
    }
    const QList<platform::CommandRecord> expected = {
        {QStringLiteral("date"), {QDateTime::fromSecsSinceEpoch(sent).toString("MMddHHmmyyyy.ss")}},
        {QStringLiteral("hwclock"), {QStringLiteral("-w"), QStringLiteral("-f"), platform::rtcDevice()}},
    };
    QCOMPARE(runner.records(), expected);

    // Role DDU1 never sets its clock from the port.
    runner.clearRecords();
    cycle.runLive(3);
    QVERIFY(runner.records().isEmpty());
}

void TestClockSetting::dateArgumentIsLocalTime()
{
    // With TZ at UTC, kNow gives MMddHHmmyyyy.ss = 03 04 12 34 2024 .56.
    QCOMPARE(clocksetting::dateArgument(quint32(kNow)), QStringLiteral("030412342024.56"));
    QCOMPARE(clocksetting::dateArgument(1514764801u), QStringLiteral("010100002018.01"));
}

void TestClockSetting::failedDateLeavesTheHardwareClockAlone()
{
    runner.scriptFailure(QStringLiteral("date"), 1);
    QCOMPARE(clocksetting::setClockFrom(true, quint32(kNow + 60)), clocksetting::Outcome::DateFailed);
    // When date fails, hwclock is never run.
    QCOMPARE(runner.programs(), QStringList{QStringLiteral("date")});
    // The next cycle tries again.
    QCOMPARE(clocksetting::setClockFrom(true, quint32(kNow + 60)), clocksetting::Outcome::Set);
    // Records accumulate, so the first failed date is still listed ahead of the successful pair.
    QCOMPARE(runner.programs(), (QStringList{"date", "date", "hwclock"}));
}

QTEST_GUILESS_MAIN(TestClockSetting)
#include "test_clock_setting.moc"
