// The touch parser and link against hostile byte streams, in bounded rounds
// with a fixed seed (DDU_FUZZ_SEED picks another, DDU_FUZZ_ROUNDS the number
// of rounds): packets cut at every length, packets far longer than the
// parser keeps, bursts larger than the ring at any ring position, and a
// flood through a real port on a pseudo-terminal. The parser never leaves
// its buffers (the test is meant for AddressSanitizer and
// UndefinedBehaviorSanitizer builds too), never makes a point out of bytes
// on both sides of a cut or a loss, and neither it nor the link holds more
// than the ring whatever arrives.

#include "touch_packets.h"

#include "input/touch_link.h"
#include "input/touch_parser.h"
#include "platform/clock.h"
#include "support/fuzz_env.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QtTest>

#include <utility>
#include <vector>

using Points = std::vector<std::pair<int, int>>;

namespace {

constexpr int kRing = TouchPacketParser::kRingSize;
const quint32 kSeed = testsupport::fuzzSeed(20241212u);
const int kRounds = testsupport::envOr("DDU_FUZZ_ROUNDS", 150);

void checkInvariants(const TouchPacketParser &p)
{
    QVERIFY(p.writePosition() >= 0 && p.writePosition() < kRing);
    QVERIFY(p.readPosition() >= 0 && p.readPosition() < kRing);
    QCOMPARE(p.pending() + p.room(), kRing - 1);
}

// A coordinate whose bytes are not the start byte, which would restart the
// packet (the controller never sends one inside a packet).
int coordinate(QRandomGenerator &rng)
{
    int v = int(rng.bounded(4000));
    if ((v & 0xFF) == TouchPacketParser::kStartByte)
        ++v;
    if (((v >> 8) & 0xFF) == TouchPacketParser::kStartByte)
        v -= 0x100;
    return v;
}

// Bytes that neither start nor end a packet.
QByteArray quietBytes(QRandomGenerator &rng, int n)
{
    QByteArray out(n, 0);
    for (char &c : out) {
        c = char(rng.bounded(256));
        if (uchar(c) == TouchPacketParser::kStartByte || uchar(c) == TouchPacketParser::kEndByte)
            c = 0x20;
    }
    return out;
}

// Feeds `stream` in reads of random length, parsing after each as the tick
// would, with the invariants checked at every step; every point hits nothing.
Points feed(TouchPacketParser &parser, const QByteArray &stream, QRandomGenerator &rng, int maxRead)
{
    Points found;
    qsizetype done = 0;
    while (done < stream.size()) {
        const int size = int(qMin<qsizetype>(1 + rng.bounded(maxRead), stream.size() - done));
        const int stored = parser.append(stream.constData() + done, size);
        if (stored != size)
            qFatal("the ring refused bytes it had room for");
        done += size;
        parser.parse([&](int x, int y) {
            found.emplace_back(x, y);
            return false;
        });
        checkInvariants(parser);
        if (QTest::currentTestFailed())
            break;
    }
    return found;
}

} // namespace

class TestTouchFuzz : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qInfo("seed %u, %d rounds", kSeed, kRounds); }
    void cutPacketsMakeNoPoint();
    void longPacketsKeepTheirPoint();
    void burstsBeyondTheRingNeverJoinPackets();
    void floodThroughThePortStaysBounded();
    void floodIsLoggedOnceASecond();
};

void TestTouchFuzz::cutPacketsMakeNoPoint()
{
    QRandomGenerator rng(kSeed);
    for (int round = 0; round < kRounds; ++round) {
        TouchPacketParser parser;
        parser.setPositionsForTest(int(rng.bounded(kRing)));
        QByteArray stream;
        Points expected;
        for (int part = 0; part < 30; ++part) {
            const int x = coordinate(rng);
            int y = coordinate(rng);
            switch (rng.bounded(3)) {
            case 0: {
                // A packet cut before its end byte; whatever follows up to
                // the next start byte must not complete it. (Five bytes
                // with a y low byte equal to the end byte would be a whole
                // packet: that y is not drawn for a cut one.)
                if ((y & 0xFF) == TouchPacketParser::kEndByte)
                    ++y;
                stream += touchPacket(x, y).left(1 + int(rng.bounded(5)));
                stream += quietBytes(rng, int(rng.bounded(20)));
                break;
            }
            case 1:
                stream += touchPacket(x, y);
                expected.emplace_back(x, y);
                break;
            default:
                stream += quietBytes(rng, int(rng.bounded(30)));
                break;
            }
        }
        QCOMPARE(feed(parser, stream, rng, 25), expected);
        QCOMPARE(parser.pending(), 0);
    }
}

void TestTouchFuzz::longPacketsKeepTheirPoint()
{
    QRandomGenerator rng(kSeed + 1);
    for (int round = 0; round < kRounds; ++round) {
        TouchPacketParser parser;
        parser.setPositionsForTest(int(rng.bounded(kRing)));
        QByteArray stream;
        Points expected;
        for (int part = 0; part < 6; ++part) {
            const int x = coordinate(rng), y = coordinate(rng);
            QByteArray p = touchPacket(x, y);
            // Up to twice the ring of extra bytes before the end byte: the
            // parser keeps the first bytes of a packet and ignores the rest.
            // A y low byte equal to the end byte closes the packet there,
            // before the extra bytes, which then fall outside any packet.
            p.insert(p.size() - 1, quietBytes(rng, int(rng.bounded(2 * kRing))));
            stream += p;
            expected.emplace_back(x, y);
        }
        QCOMPARE(feed(parser, stream, rng, 400), expected);
        QVERIFY(!parser.collecting());
    }
}

void TestTouchFuzz::burstsBeyondTheRingNeverJoinPackets()
{
    QRandomGenerator rng(kSeed + 2);
    for (int round = 0; round < kRounds; ++round) {
        TouchPacketParser parser;
        parser.setPositionsForTest(int(rng.bounded(kRing)));
        // A packet's head, then a burst that overflows the ring, then the
        // packet's tail: the tail must not complete the head.
        const int x = coordinate(rng);
        int y = coordinate(rng);
        if ((y & 0xFF) == TouchPacketParser::kEndByte)
            ++y; // five bytes of it would be a whole packet
        const QByteArray packet = touchPacket(x, y);
        const int cut = 1 + int(rng.bounded(int(packet.size()) - 1));
        parser.append(packet.constData(), cut);
        if (rng.bounded(2))
            parser.parse([](int, int) { return false; });
        const int burst = kRing + int(rng.bounded(1 << 18));
        const QByteArray noise = quietBytes(rng, burst);
        const int room = parser.room();
        const int stored = parser.append(noise.constData(), burst);
        QCOMPARE(stored, room);
        QCOMPARE(parser.dropped(), qint64(burst - room));
        QCOMPARE(parser.room(), 0);
        checkInvariants(parser);

        Points found;
        auto take = [&](int px, int py) {
            found.emplace_back(px, py);
            return false;
        };
        parser.parse(take);
        parser.append(packet.constData() + cut, int(packet.size()) - cut);
        parser.parse(take);
        QCOMPARE(found, Points{});
        // The next whole packet is taken again.
        const QByteArray next = touchPacket(y, x);
        QCOMPARE(parser.append(next.constData(), int(next.size())), int(next.size()));
        parser.parse(take);
        QCOMPARE(found, (Points{{y, x}}));
        QCOMPARE(parser.pending(), 0);
        checkInvariants(parser);
    }
}

void TestTouchFuzz::floodThroughThePortStaysBounded()
{
    // The link logs every loss; a flood would print thousands of lines.
    QLoggingCategory::setFilterRules(QStringLiteral("ddu.input.debug=false"));
    TouchDouble controller;
    QVERIFY2(controller.start(), qPrintable(controller.error()));
    TouchLink link;
    QVERIFY(link.open(controller.devicePath()));
    qint64 received = 0;
    connect(link.port(), &QSerialPort::readyRead, &link, [&] { received += link.receive(); });

    // Random bytes with packets in them, two megabytes that nothing parses:
    // the link reads all of it off the port, which keeps nothing back, and
    // the ring keeps what fits and counts the rest.
    QRandomGenerator rng(kSeed + 3);
    constexpr qint64 kFlood = 2 * 1024 * 1024;
    qint64 sent = 0;
    while (sent < kFlood) {
        QByteArray chunk(int(1 + rng.bounded(2048)), 0);
        for (char &c : chunk)
            c = char(rng.bounded(256));
        chunk += touchPacket(coordinate(rng), coordinate(rng));
        QVERIFY2(controller.send(chunk, testsupport::scaledMs(5000)), qPrintable(controller.error()));
        sent += chunk.size();
        // The terminal holds only a few kilobytes: the link reads before
        // the next write, as the tick's event loop would.
        QDeadlineTimer deadline(testsupport::scaledMs(5000));
        while (received < sent && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCOMPARE(received, sent);
        QCOMPARE(link.port()->bytesAvailable(), qint64(0));
        QVERIFY(link.parser().pending() <= kRing - 1);
    }
    QCOMPARE(link.parser().pending(), kRing - 1);
    QCOMPARE(qint64(link.parser().pending()) + link.parser().dropped(), sent);

    // Once parsed, the link takes a touch again.
    Points found;
    link.parser().parse([](int, int) { return false; });
    QVERIFY(controller.touch(1234, 2345));
    QTRY_COMPARE(link.parser().pending(), 6);
    link.parser().parse([&](int x, int y) {
        found.emplace_back(x, y);
        return false;
    });
    QCOMPARE(found, (Points{{1234, 2345}}));
    QLoggingCategory::setFilterRules(QString());
}

namespace {

QStringList touchLossLines;

void captureTouchLoss(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("Touch: receive ring full")))
        touchLossLines.append(message);
}

qint64 countIn(const QString &line)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\((\\d+) (?:more )?times?\\)")).match(line);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

// A controller that floods the link (nothing parses the ring) logs its
// losses at most once a second, with their count; the clock stands still
// until the test moves it on.
void TestTouchFuzz::floodIsLoggedOnceASecond()
{
    platform::setFixedNow(QDateTime::fromSecsSinceEpoch(1700000000));
    TouchDouble controller;
    QVERIFY2(controller.start(), qPrintable(controller.error()));
    TouchLink link;
    QVERIFY(link.open(controller.devicePath()));
    qint64 received = 0;
    qint64 sent = 0;
    connect(link.port(), &QSerialPort::readyRead, &link, [&] { received += link.receive(); });
    const auto flood = [&](int chunks) {
        for (int i = 0; i < chunks; ++i) {
            QVERIFY2(controller.send(QByteArray(700, 'x'), testsupport::scaledMs(5000)), qPrintable(controller.error()));
            sent += 700;
            QDeadlineTimer deadline(testsupport::scaledMs(5000));
            while (received < sent && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            QCOMPARE(received, sent);
        }
    };
    touchLossLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureTouchLoss);
    flood(40); // some 27,000 bytes in forty reads or more: the ring holds under 1,000
    const qint64 droppedInTheFirstSecond = link.parser().dropped();
    const QStringList first = touchLossLines;
    platform::advanceFixedNow(1000);
    flood(3);
    qInstallMessageHandler(previous);
    platform::clearFixedNow();

    QVERIFY(droppedInTheFirstSecond > 20000);
    QCOMPARE(first.size(), 1);
    QCOMPARE(touchLossLines.size(), 2);
    const qint64 reported = countIn(touchLossLines[0]) + countIn(touchLossLines[1]);
    QVERIFY2(reported >= droppedInTheFirstSecond && reported <= link.parser().dropped(),
             qPrintable(touchLossLines.join('\n')));
}

QTEST_GUILESS_MAIN(TestTouchFuzz)
#include "test_touch_fuzz.moc"
