// The bus thread with the board's link timing (1 s reply timeout, the link
// lost after 12 failed exchanges in a row) while one byte goes astray on a
// line that otherwise works: a read reply or a write's acknowledgement that
// loses a byte, a byte of noise, or one that the line's parity shows as bad
// ahead of a reply. The link gives up what never comes and
// drops what nobody asked for, so the screens keep their live values: at
// most two failed exchanges, never the no-data image, no lost link and no
// new bring-up.

#include "bus_link_fixture.h"

using namespace buslink;

class TestLinkByteFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { f.setUp(); }
    void init() { f.resetState(); }
    void cleanup() { f.stop(); }
    void cleanupTestCase() { f.tearDown(); }
    void oneByteAstrayKeepsTheScreensLive_data();
    void oneByteAstrayKeepsTheScreensLive();

private:
    Fixture f;
};

void TestLinkByteFaults::oneByteAstrayKeepsTheScreensLive_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read reply loses its second byte") << "read";
    QTest::newRow("write's acknowledgement lost") << "write";
    QTest::newRow("stray byte") << "stray";
    QTest::newRow("noise with a parity error ahead of a reply") << "marked";
}

void TestLinkByteFaults::oneByteAstrayKeepsTheScreensLive()
{
    QFETCH(QString, fault);
    MvbEmulator::Options options;
    options.lineErrors = fault == "marked";
    MvbEmulator emulator(options);
    ScriptedVehicle vehicle(emulator);
    QVERIFY(f.startVehicle(emulator, vehicle));
    LogCapture log;

    DDU_Select.store(3);
    controller::requestBringUp(true);
    // A lost byte costs one or two failed exchanges of a reply timeout each
    // (about 2 s) plus the rest of the cycle, under the 3 s no-data bound on
    // the board; a loaded machine stretches the rest of the cycle, so the
    // bound stretches with the time scale here (1 on a quiet machine). The
    // bound's own timing is checked on the home page's live test.
    f.startThread(ControllerLink::Timing{}, {}, testsupport::scaledMs(Mvb_Thread::kNoCycleNoDataMs));
    QVERIFY2(Fixture::runUntil(vehicle, [] { return isLive(snapshotImage()); }), qPrintable(log.lines().join('\n')));

    const unsigned long long failedBefore = siu_failedExchanges();
    const quint64 faultsBefore = emulator.counters().faults;
    if (fault == "stray") {
        emulator.sendNoise(QByteArray::fromHex("34"));
    } else if (fault == "marked") {
        MvbEmulator::FaultRule noise;
        noise.fault = MvbEmulator::Fault::None;
        noise.command = MvbEmulator::ReadCommand;
        noise.noiseAhead = QByteArray::fromHex("34");
        noise.noiseParityError = true;
        emulator.addFault(noise);
    } else {
        MvbEmulator::FaultRule lost;
        lost.fault = MvbEmulator::Fault::LostByte;
        lost.command = fault == "write" ? MvbEmulator::WriteCommand : MvbEmulator::ReadCommand;
        lost.lostByte = fault == "write" ? 0 : 1;
        emulator.addFault(lost);
    }
    const auto hit = [&] {
        return fault == "stray" ? !emulator.repliesPending() : emulator.counters().faults > faultsBefore;
    };

    // Every image published meanwhile is looked at (the no-data image of a
    // stalled cycle stays until the cycle completes), until five whole
    // cycles have followed the byte astray.
    qint64 publishedAtHit = -1;
    QDeadlineTimer bound(testsupport::scaledMs(30000));
    for (int sample = 0; !bound.hasExpired(); ++sample) {
        const ProcessImage img = snapshotImage();
        QVERIFY2(!isNoDataImage(img), qPrintable(log.lines().join('\n')));
        if (publishedAtHit < 0 && hit())
            publishedAtHit = qint64(publishedImageCount());
        if (publishedAtHit >= 0 && qint64(publishedImageCount()) >= publishedAtHit + 5 && isLive(img))
            break;
        if (sample % 20 == 0)
            vehicle.step(100);
        QThread::msleep(1);
    }
    QVERIFY2(publishedAtHit >= 0 && qint64(publishedImageCount()) >= publishedAtHit + 5,
             qPrintable(log.lines().join('\n')));
    const unsigned long long failed = siu_failedExchanges() - failedBefore;
    QVERIFY2(failed <= 2, qPrintable(QString("%1 failed exchanges").arg(failed)));
    QCOMPARE(linesWith(log.lines(), QStringLiteral("link lost")), 0);
    QCOMPARE(linesWith(log.lines(), QStringLiteral("controller in full operation")), 1);
    QCOMPARE(MVB_HW_Enable.load(), 0);
}

QTEST_GUILESS_MAIN(TestLinkByteFaults)
#include "test_link_byte_faults.moc"
