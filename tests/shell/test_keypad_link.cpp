// The keypad link without the window: frames through the parser and the
// code interpretation, the receive ring's wrap and overflow, and the real
// serial port against the keypad double on a pseudo-terminal.

#include "input/keypad_frames.h"

#include "input/keypad_link.h"
#include "input/serial_link_keeper.h"
#include "shell/globals.h"
#include "shell/navigation.h"
#include "support/device_link.h"
#include "support/keypad_double.h"
#include "support/pseudo_terminal.h"
#include "support/test_time.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

using Chunks = QList<QByteArray>;
Q_DECLARE_METATYPE(Chunks)

class TestKeypadLink : public QObject {
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void keyFlagsOfEveryKey();
    void ringWrapsAndFrameSpansTheWrap();
    void fullRingDropsAndResynchronises();
    void overlongCodeStaysInsideItsBuffer();
    void portAgainstDouble();
    void doubleCountsBytesOnTheirWayAsUnread();
    void endlessFrameLogsAtMostOnceASecond();
    void hungUpDeviceIsOpenedAgain();
    void missingDeviceLeavesLinkClosed();
};

void TestKeypadLink::frames_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<bool>("cabKnown");
    QTest::addColumn<QStringList>("expected");

    const auto f = [](const char *code) { return KeypadDouble::frame(code); };
    QTest::newRow("every key code")
        << Chunks{f("01") + f("02") + f("03") + f("04") + f("05") + f("06") + f("07") + f("08")} << true
        << QStringList{"brup", "auto", "brdown", "home", "return", "up", "down", "enter"};
    QTest::newRow("cab 1A") << Chunks{f("1A")} << false << QStringList{"cab1"};
    QTest::newRow("cab 2A") << Chunks{f("2A")} << false << QStringList{"cab2"};
    QTest::newRow("cab 1B") << Chunks{f("1B")} << false << QStringList{"cab3"};
    QTest::newRow("cab 2B") << Chunks{f("2B")} << false << QStringList{"cab4"};
    QTest::newRow("key codes count while the cab is still asked for")
        << Chunks{f("04") + f("08") + f("06")} << false << QStringList{"home", "enter", "up"};
    QTest::newRow("cab codes ignored once a cab is known")
        << Chunks{f("1A") + f("2B")} << true << QStringList{};
    QTest::newRow("cab answer, then keys count in the same parse")
        << Chunks{f("04") + f("1B") + f("04") + f("2A")} << false << QStringList{"home", "cab3", "home"};
    QTest::newRow("two frames in one read") << Chunks{f("04") + f("07")} << true << QStringList{"home", "down"};
    QTest::newRow("split after the first code character")
        << Chunks{"$,0", "4,#"} << true << QStringList{"home"};
    QTest::newRow("split byte by byte")
        << Chunks{"$", ",", "0", "8", ",", "#"} << true << QStringList{"enter"};
    QTest::newRow("bytes before the first frame start, a whole code among them")
        << Chunks{",04,#xx,07,"} << true << QStringList{};
    QTest::newRow("garbage between frames")
        << Chunks{"\x01\xff" + f("04") + "zz,07,#\r\n" + f("06") + QByteArray("\0\0", 2)} << true
        << QStringList{"home", "up"};
    QTest::newRow("stray byte between frame start and comma")
        << Chunks{"$x,04,#"} << true << QStringList{"home"};
    QTest::newRow("second frame start after the comma restarts")
        << Chunks{"$,$,04,#"} << true << QStringList{"home"};
    QTest::newRow("frame start inside a code restarts")
        << Chunks{"$,0$,07,#"} << true << QStringList{"down"};
    QTest::newRow("frame without its closing comma is lost")
        << Chunks{"$,04#" + f("07")} << true << QStringList{"down"};
    QTest::newRow("only the first two characters count")
        << Chunks{f("0412") + f("2Bxx")} << true << QStringList{"home"};
    QTest::newRow("four-character cab code")
        << Chunks{f("2Bxx")} << false << QStringList{"cab4"};
    QTest::newRow("one-character and empty codes")
        << Chunks{f("4") + f("") + f("0")} << true << QStringList{};
    QTest::newRow("codes outside the table")
        << Chunks{f("00") + f("09") + f("0A") + f("1C") + f("3A") + f("CAB") + f("a4")} << true << QStringList{};
    QTest::newRow("lower-case cab letters")
        << Chunks{f("1a") + f("2b")} << false << QStringList{};
}

void TestKeypadLink::frames()
{
    QFETCH(Chunks, chunks);
    QFETCH(bool, cabKnown);
    QFETCH(QStringList, expected);

    FrameRun run;
    run.cabKnown = cabKnown;
    for (const QByteArray &chunk : chunks)
        QCOMPARE(run.feed(chunk), int(chunk.size()));
    QCOMPARE(run.seen, expected);
    QCOMPARE(run.parser.pending(), 0);
}

void TestKeypadLink::keyFlagsOfEveryKey()
{
    const struct {
        KeypadKey key;
        bool (Navigation::*flag)() const;
    } table[] = {
        {KeypadKey::BrightnessUp, &Navigation::Key_BRUP_Pressed}, {KeypadKey::Auto, &Navigation::Key_Auto_Pressed},
        {KeypadKey::BrightnessDown, &Navigation::Key_BRDown_Pressed}, {KeypadKey::Home, &Navigation::Key_Home_Pressed},
        {KeypadKey::Return, &Navigation::Key_Retrun_Pressed},   {KeypadKey::Up, &Navigation::Key_UP_Pressed},
        {KeypadKey::Down, &Navigation::Key_Down_Pressed},       {KeypadKey::Enter, &Navigation::Key_Enter_Pressed},
    };
    // Each key raises its own flag and no other.
    for (const auto &posted : table) {
        Navigation nav;
        nav.post(posted.key);
        for (const auto &row : table)
            QCOMPARE((nav.*row.flag)(), row.key == posted.key);
    }
}

void TestKeypadLink::ringWrapsAndFrameSpansTheWrap()
{
    FrameRun run;
    run.cabKnown = true;
    run.parser.setPositionsForTest(KeypadFrameParser::kRingSize - 3);
    QCOMPARE(run.feed(KeypadDouble::frame("06")), 6);
    QCOMPARE(run.seen, QStringList{"up"});
    QCOMPARE(run.parser.writePosition(), 3);
    QCOMPARE(run.parser.readPosition(), 3);

    // Split across the wrap and across two parses.
    run.parser.setPositionsForTest(KeypadFrameParser::kRingSize - 2);
    run.feed("$,0");
    run.feed("7,#");
    QCOMPARE(run.seen, (QStringList{"up", "down"}));
}

void TestKeypadLink::fullRingDropsAndResynchronises()
{
    FrameRun run;
    run.cabKnown = true;
    KeypadFrameParser &p = run.parser;
    QCOMPARE(p.room(), KeypadFrameParser::kRingSize - 1);

    // 996 bytes of noise and the start of a frame fill the ring; the rest of
    // that frame and the next frame's first bytes are lost.
    QByteArray fill(996, 'x');
    fill += "$,0";
    QCOMPARE(p.append(fill.constData(), int(fill.size())), 999);
    QCOMPARE(p.room(), 0);
    QCOMPARE(p.append("7,#$,", 5), 0);
    QCOMPARE(p.dropped(), 5LL);
    // Nothing already stored was overwritten: the parse sees the whole fill.
    QCOMPARE(p.pending(), 999);

    // The cut frame must not be completed by the bytes after the gap.
    run.parse();
    QCOMPARE(p.step(), int(KeypadFrameParser::CodeTaken));
    run.feed("4,#" + KeypadDouble::frame("08"));
    QCOMPARE(run.seen, QStringList{"enter"});
    QCOMPARE(run.codes, QList<QByteArray>{"08"});

    // Large reads are cut at the free room, every time.
    QByteArray big = KeypadDouble::frame("04").repeated(400); // 2400 bytes
    QCOMPARE(p.append(big.constData(), int(big.size())), 999);
    run.parse();
    QCOMPARE(run.seen.count("home"), 999 / 6);
    run.feed(KeypadDouble::frame("05"));
    QCOMPARE(run.seen.last(), QStringLiteral("return"));
}

void TestKeypadLink::overlongCodeStaysInsideItsBuffer()
{
    FrameRun run;
    run.cabKnown = true;
    // Longer than the code buffer and than the ring, over several reads.
    const QByteArray code = QByteArray(1700, 'y');
    for (int at = 0; at < code.size(); at += 500)
        run.feed((at == 0 ? QByteArray("$,") : QByteArray()) + code.mid(at, 500));
    QVERIFY(run.parser.codeLength() < KeypadFrameParser::kCodeSize);
    run.feed(",#" + KeypadDouble::frame("03"));
    QCOMPARE(run.codes.size(), 2);
    QCOMPARE(run.seen, QStringList{"brdown"});
}

// The key routes of the whole-program tests send a key once the display
// has read the one before, as the double's count of unread bytes tells:
// bytes still on their way to the terminal's far end must count, or a key
// is taken for read before the display could see it.
void TestKeypadLink::doubleCountsBytesOnTheirWayAsUnread()
{
    PseudoTerminal pty;
    QString error;
    QVERIFY2(pty.open(&error), qPrintable(error));
    const QByteArray frame = KeypadDouble::frame("07");
    for (int round = 0; round < 2000; ++round) {
        QVERIFY2(pty.writeAll(frame, testsupport::scaledMs(1000), &error), qPrintable(error));
        const int unread = pty.unreadBytes();
        if (unread != frame.size())
            QFAIL(qPrintable(QStringLiteral("round %1: %2 of %3 bytes counted unread right after the write")
                                 .arg(round)
                                 .arg(unread)
                                 .arg(frame.size())));
        char bytes[64];
        qsizetype taken = 0;
        while (taken < frame.size()) {
            const ssize_t n = ::read(pty.slave(), bytes, sizeof bytes);
            QVERIFY2(n > 0, qPrintable(systemError("read")));
            taken += n;
        }
        QCOMPARE(pty.unreadBytes(), 0);
    }
}

void TestKeypadLink::portAgainstDouble()
{
    KeypadDouble controller;
    QVERIFY2(controller.start(), qPrintable(controller.error()));
    KeypadLink link;
    QVERIFY(link.open(controller.devicePath()));
    QCOMPARE(link.port()->baudRate(), qint32(9600));
    QCOMPARE(link.port()->dataBits(), QSerialPort::Data8);
    QCOMPARE(link.port()->parity(), QSerialPort::NoParity);
    QCOMPARE(link.port()->stopBits(), QSerialPort::OneStop);
    QCOMPARE(link.port()->flowControl(), QSerialPort::NoFlowControl);

    QVERIFY(link.sendCabRequest());
    QVERIFY(controller.waitForReceived("$,CAB,#"));
    QCOMPARE(controller.received(), QByteArray("$,CAB,#"));

    connect(link.port(), &QSerialPort::readyRead, &link, [&link] { link.receive(); });
    FrameRun run;
    const auto parseLink = [&] {
        link.parser().parse([&](const char *code, int length) {
            const KeypadCode c = interpretKeypadCode(code, length, run.cabKnown);
            if (c.kind == KeypadCode::Cab) {
                run.seen << QStringLiteral("cab%1").arg(c.cab);
                run.cabKnown = true;
            } else if (c.kind == KeypadCode::Key) {
                run.seen << keyName(c.key);
            }
        });
    };
    // Garbage, a cab answer split over three writes, then keys.
    QVERIFY(controller.send("\xfe\x13noise"));
    QVERIFY(controller.send("$,"));
    QVERIFY(controller.send("2"));
    QVERIFY(controller.send("B,#"));
    QVERIFY(controller.send(KeypadDouble::frame("04") + "junk" + KeypadDouble::frame("08")));
    QTRY_COMPARE_WITH_TIMEOUT(link.parser().writePosition(), 7 + 2 + 1 + 3 + 16, 3000);
    parseLink();
    QCOMPARE(run.seen, (QStringList{"cab4", "home", "enter"}));
}

void TestKeypadLink::missingDeviceLeavesLinkClosed()
{
    QTemporaryDir dir;
    KeypadLink link;
    QVERIFY(!link.open(dir.filePath("no-such-tty")));
    QVERIFY(!link.isOpen());
    QVERIFY(!link.sendCabRequest());
    QCOMPARE(link.receive(), 0);
}

namespace {

QStringList keypadLog;
void captureKeypadLog(QtMsgType, const QMessageLogContext &, const QString &text) { keypadLog << text; }

} // namespace

void TestKeypadLink::endlessFrameLogsAtMostOnceASecond()
{
    KeypadDouble controller;
    QVERIFY2(controller.start(), qPrintable(controller.error()));
    KeypadLink link;
    QVERIFY(link.open(controller.devicePath()));
    connect(link.port(), &QSerialPort::readyRead, &link, [&link] { link.receive(); });
    keypadLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureKeypadLog);

    // A frame that never ends, sent in small pieces for 2.5 s while nothing
    // parses: the ring fills and every later read drops bytes.
    QElapsedTimer sending;
    sending.start();
    QVERIFY(controller.send("$,0"));
    while (sending.elapsed() < 2500) {
        QVERIFY(controller.send(QByteArray(64, 'x')));
        QTest::qWait(2);
    }
    // Everything sent has been read.
    QTRY_VERIFY_WITH_TIMEOUT(controller.pendingBytes() == 0 && link.port()->bytesAvailable() == 0, 20000);
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);

    // The log's pace for a report: the first at once, the count a second
    // on, then a minute after the start, however long the reading took on
    // a loaded machine.
    const qint64 ranMs = sending.elapsed();
    const QStringList reports = keypadLog.filter(QStringLiteral("a byte dropped"));
    QVERIFY(link.parser().dropped() > 0);
    QVERIFY2(!reports.isEmpty() && reports.size() <= 2 + ranMs / 60000,
             qPrintable(QString::number(ranMs) + " ms:\n" + reports.join('\n')));
}

void TestKeypadLink::hungUpDeviceIsOpenedAgain()
{
    DeviceLink name;
    QVERIFY(name.isValid());
    auto first = std::make_unique<KeypadDouble>();
    QVERIFY2(first->start(), qPrintable(first->error()));
    QVERIFY(name.pointAt(first->devicePath()));
    KeypadLink link;
    QVERIFY(link.open(name.path()));

    // The controller goes away: the link closes instead of failing on.
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!link.isOpen(), 3000);

    // It comes back on the same path: opened again and working.
    KeypadDouble second;
    QVERIFY2(second.start(), qPrintable(second.error()));
    QVERIFY(name.pointAt(second.devicePath()));
    QTRY_VERIFY_WITH_TIMEOUT(link.isOpen(), 3 * SerialLinkKeeper::kReopenMs);
    QVERIFY(link.sendCabRequest());
    QVERIFY(second.waitForReceived("$,CAB,#"));
}

QTEST_GUILESS_MAIN(TestKeypadLink)
#include "test_keypad_link.moc"
