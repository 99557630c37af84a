// The touch packet parser without a port: the controller's byte examples,
// split over reads, with garbage, across the ring's wrap; the lock-out; and
// random bytes in bounded rounds (DDU_FUZZ_SEED picks another seed; meant
// to run under AddressSanitizer and UndefinedBehaviorSanitizer too).

#include "touch_packets.h"

#include "input/touch_hit_map.h"
#include "input/touch_parser.h"
#include "support/fuzz_env.h"

#include <QRandomGenerator>
#include <QtTest>

#include <utility>
#include <vector>

using Points = std::vector<std::pair<int, int>>;
Q_DECLARE_METATYPE(Points)

namespace {

quint32 fuzzSeed() { return testsupport::fuzzSeed(20240305u); }

// Builds raw bytes from ints written as hex, so packet examples read as the controller sends them;
// each value is cut to a char.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Feeds each chunk and parses after it, as the port reads and the ticks
// would; every point is taken and hits nothing.
Points parseChunks(TouchPacketParser &parser, const QList<QByteArray> &chunks)
{
    Points points;
    for (const QByteArray &chunk : chunks) {
        // The returned count of stored bytes is ignored: the chunks here are short and each parse
        // empties the ring before the next chunk.
        parser.append(chunk.constData(), int(chunk.size()));
        parser.parse([&](int x, int y) {
            points.emplace_back(x, y);
            // False reports a miss: no lock-out starts, and the remaining packets of the same
            // parse still reach the callback.
            return false;
        });
    }
    return points;
}

} // namespace

class TestTouchParser : public QObject {
    Q_OBJECT

private slots:
    // The seed is printed so that a failing fuzz round can be rerun with the same seed.
    void initTestCase() { qInfo("seed %u", fuzzSeed()); }
    void packets_data();
    void packets();
    void packetAcrossTheWrap();
    void hitDropsTheRestAndLocksOut();
    void missStartsNoLockout();
    void fullRingNeverJoinsPackets();
    void scrollStep_data();
    void scrollStep();
    void rectangleEdgesHitNothing();
    void fuzz();
};

void TestTouchParser::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<Points>("points");
    // Start 0xA1, x high 0x01 and low 0x00 make 256, y 0x02 0x00 make 512, then the end byte 0x41.
    const QByteArray plain = bytes({0xA1, 0x01, 0x00, 0x02, 0x00, 0x41});
    QTest::newRow("plain") << QList<QByteArray>{plain} << Points{{256, 512}};
    // 0x0F41 is 3905 and 0x0741 is 1857; the 0x41 at x low and y low must not close the packet,
    // only the sixth byte does.
    QTest::newRow("y low byte is the end byte")
        << QList<QByteArray>{bytes({0xA1, 0x0F, 0x41, 0x07, 0x41, 0x41})} << Points{{3905, 1857}};
    QTest::newRow("x low end byte does not close")
        << QList<QByteArray>{bytes({0xA1, 0x01, 0x41, 0x02, 0x00, 0x41})} << Points{{0x0141, 0x0200}};
    // The second 0xA1 drops the open packet; the point then comes from 02 00 03 00, which is 512
    // and 768.
    QTest::newRow("restart inside a packet")
        << QList<QByteArray>{bytes({0xA1, 0x0F, 0x10, 0xA1, 0x02, 0x00, 0x03, 0x00, 0x41})} << Points{{512, 768}};
    QTest::newRow("stray bytes with no packet open") << QList<QByteArray>{bytes({0x00, 0x41})} << Points{};
    QTest::newRow("garbage around")
        << QList<QByteArray>{bytes({0x41, 0x13, 0xFF}) + plain + bytes({0x41, 0x00})} << Points{{256, 512}};
    QTest::newRow("split over three reads")
        << QList<QByteArray>{plain.left(2), plain.mid(2, 3), plain.mid(5)} << Points{{256, 512}};
    QTest::newRow("byte by byte")
        << QList<QByteArray>{plain.mid(0, 1), plain.mid(1, 1), plain.mid(2, 1), plain.mid(3, 1),
                             plain.mid(4, 1), plain.mid(5, 1)}
        << Points{{256, 512}};
    // Extra bytes before the end byte do not shift the point: it comes from the four bytes after
    // the start.
    QTest::newRow("longer packet keeps its point")
        << QList<QByteArray>{bytes({0xA1, 0x01, 0x00, 0x02, 0x00, 9, 9, 9, 9, 9, 9, 9, 0x41})} << Points{{256, 512}};
    // An end byte this early closes nothing, and the bytes are still consumed, since pending must
    // reach 0.
    QTest::newRow("too short to close")
        << QList<QByteArray>{bytes({0xA1, 0x01, 0x41, 0x41})} << Points{};
    QTest::newRow("two packets in one read")
        << QList<QByteArray>{touchPacket(100, 200) + touchPacket(300, 400)} << Points{{100, 200}, {300, 400}};
}

void TestTouchParser::packets()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(Points, points);
    TouchPacketParser parser;
    QCOMPARE(parseChunks(parser, chunks), points);
    // Zero pending shows that garbage and unfinished packets are consumed, not left for the next
    // read.
    QCOMPARE(parser.pending(), 0);
}

void TestTouchParser::packetAcrossTheWrap()
{
    // Two starts put the wrap at different bytes; with start kRingSize - 1 the start byte fills
    // the last slot and the write position ends at 5.
    for (int start : {TouchPacketParser::kRingSize - 3, TouchPacketParser::kRingSize - 1}) {
        TouchPacketParser parser;
        parser.setPositionsForTest(start);
        const QByteArray p = touchPacket(1234, 2345);
        QCOMPARE(parseChunks(parser, {p.left(2), p.mid(2)}), (Points{{1234, 2345}}));
        QCOMPARE(parser.writePosition(), (start + 6) % TouchPacketParser::kRingSize);
    }
}

void TestTouchParser::hitDropsTheRestAndLocksOut()
{
    TouchPacketParser parser;
    Points taken;
    auto press = [&](int x, int y) {
        taken.emplace_back(x, y);
        // The hit is set inside the callback, and returning true drops whatever else was read in
        // this parse.
        parser.hit(3);
        return true;
    };
    const QByteArray two = touchPacket(10, 20) + touchPacket(30, 40);
    parser.append(two.constData(), int(two.size()));
    parser.parse(press);
    QCOMPARE(taken, (Points{{10, 20}})); // the second packet went with the rest
    QCOMPARE(parser.pending(), 0);
    // The two ticks after the hit drop packets; the third takes them.
    for (int tick = 0; tick < 2; ++tick) {
        parser.tick();
        QVERIFY(parser.lockout() > 0);
        const QByteArray p = touchPacket(50 + tick, 60);
        parser.append(p.constData(), int(p.size()));
        // While the lock-out lasts, the packet is consumed but never reaches the callback, so
        // taken keeps its single point.
        QCOMPARE(parser.parse(press), 1);
        QCOMPARE(int(taken.size()), 1);
    }
    parser.tick();
    QCOMPARE(parser.lockout(), 0);
    const QByteArray p = touchPacket(70, 80);
    parser.append(p.constData(), int(p.size()));
    parser.parse(press);
    QCOMPARE(taken.back(), std::make_pair(70, 80));
    // The pad's reload of 1: the next tick takes touches already.
    parser.tick();
    parser.tick();
    parser.tick();
    // With a reload of 1, a single tick brings the lock-out back to 0.
    parser.hit(1);
    parser.tick();
    QCOMPARE(parser.lockout(), 0);
    parser.tick();
    QCOMPARE(parser.lockout(), 0); // never below 0
}

void TestTouchParser::missStartsNoLockout()
{
    TouchPacketParser parser;
    const QByteArray two = touchPacket(10, 20) + touchPacket(30, 40);
    parser.append(two.constData(), int(two.size()));
    int calls = 0;
    parser.parse([&](int, int) {
        ++calls;
        return false;
    });
    QCOMPARE(calls, 2);
    QCOMPARE(parser.lockout(), 0);
}

void TestTouchParser::fullRingNeverJoinsPackets()
{
    TouchPacketParser parser;
    // A packet's first half, then enough noise to fill the ring.
    const QByteArray head = touchPacket(1000, 2000).left(3);
    parser.append(head.constData(), int(head.size()));
    const QByteArray filler(TouchPacketParser::kRingSize, char(0x00));
    const int stored = parser.append(filler.constData(), int(filler.size()));
    // The ring stores at most kRingSize - 1 bytes, the same bound as pending + room in the fuzz,
    // and the 3 bytes of the head already take space.
    QCOMPARE(stored, TouchPacketParser::kRingSize - 1 - 3);
    QVERIFY(parser.dropped() > 0);
    Points points;
    auto take = [&](int x, int y) {
        points.emplace_back(x, y);
        return false;
    };
    parser.parse(take);
    // The tail of a packet after the loss must not complete the head.
    const QByteArray tail = touchPacket(1000, 2000).mid(3);
    parser.append(tail.constData(), int(tail.size()));
    parser.parse(take);
    QCOMPARE(points, Points{});
    // After the loss the parser waits for a new start byte, so the stray tail is read as noise.
    QVERIFY(!parser.collecting());
    const QByteArray next = touchPacket(5, 6);
    parser.append(next.constData(), int(next.size()));
    parser.parse(take);
    QCOMPARE(points, (Points{{5, 6}}));
}

void TestTouchParser::scrollStep_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("step");
    // The diagnosis list's track: top 2769, length 1075, 4 rows a page.
    QTest::newRow("inside the thumb scrolls up") << 12 << 0 << 2500 << -4;
    QTest::newRow("below the thumb scrolls down") << 12 << 0 << 2000 << 4;
    QTest::newRow("above the page on show") << 12 << 8 << 2700 << -4;
    QTest::newRow("shorter than a page: nothing") << 3 << 0 << 2000 << 0;
    QTest::newRow("empty list: nothing") << 0 << 0 << 2000 << 0;
}

void TestTouchParser::scrollStep()
{
    QFETCH(int, rows);
    QFETCH(int, position);
    QFETCH(int, y);
    QFETCH(int, step);
    QCOMPARE(touchScrollStep(2769, 1075, 4, position, rows, y), step);
}

void TestTouchParser::rectangleEdgesHitNothing()
{
    const TouchRect key7{1325, 1668, 1759, 1219};
    const TouchRect key8{1770, 1668, 2204, 1219};
    QVERIFY(key7.holds(key7.centreX(), key7.centreY()));
    // These points lie on key7's edges, on key8's left edge, or in the gap between the keys, so
    // the edges count as outside.
    for (const auto &[x, y] : Points{{1770, 1400}, {1759, 1400}, {1765, 1400}, {1500, 1668}, {1500, 1219}}) {
        QVERIFY(!key7.holds(x, y));
        QVERIFY(!key8.holds(x, y));
    }
}

void TestTouchParser::fuzz()
{
    QRandomGenerator rng(fuzzSeed());
    for (int round = 0; round < 200; ++round) {
        TouchPacketParser parser;
        // A random start lets packets cross the ring's wrap at any byte.
        parser.setPositionsForTest(int(rng.bounded(TouchPacketParser::kRingSize)));
        Points expected;
        QByteArray stream;
        for (int part = 0; part < 20; ++part) {
            // Noise without the start byte, then sometimes a valid packet
            // (a coordinate byte of 0xA1 would restart it: none is drawn).
            const int n = int(rng.bounded(12));
            for (int i = 0; i < n; ++i) {
                // One noise byte in three is the end byte, to check that a stray 0x41 with no
                // packet open is ignored.
                char c = rng.bounded(3) == 0 ? char(0x41) : char(rng.bounded(256));
                if (uchar(c) == 0xA1)
                    c = 0x00;
                stream.append(c);
            }
            if (rng.bounded(2)) {
                int x = int(rng.bounded(4000)), y = int(rng.bounded(4000));
                // Coordinates stay below 4000, so the high byte is at most 0x0F; only the low byte
                // can equal 0xA1, as in 417, which becomes 418.
                if ((x & 0xFF) == 0xA1)
                    ++x;
                if ((y & 0xFF) == 0xA1)
                    ++y;
                stream += touchPacket(x, y);
                expected.emplace_back(x, y);
            }
        }
        Points found;
        int done = 0;
        while (done < stream.size()) {
            // Chunks are 1 to 40 bytes, clamped to what is left of the stream.
            const int size = int(qMin<qsizetype>(1 + rng.bounded(40), stream.size() - done));
            // Every chunk must be stored whole; a dropped byte would also show as a mismatch of
            // found against expected.
            QCOMPARE(parser.append(stream.constData() + done, size), size);
            done += size;
            parser.parse([&](int x, int y) {
                found.emplace_back(x, y);
                return false;
            });
            QVERIFY(parser.readPosition() >= 0 && parser.readPosition() < TouchPacketParser::kRingSize);
            // One slot always stays free, so pending and room always add up to kRingSize - 1,
            // whatever the wrap.
            QCOMPARE(parser.pending() + parser.room(), TouchPacketParser::kRingSize - 1);
        }
        // Every packet yields its point, also one whose y low byte is the
        // end byte (it closes there).
        QCOMPARE(found, expected);

        // Pure noise with start bytes: never out of bounds, never stuck.
        QByteArray junk(int(rng.bounded(3000)), 0);
        for (char &c : junk)
            c = rng.bounded(4) == 0 ? char(0xA1) : char(rng.bounded(256));
        parser.append(junk.constData(), int(junk.size()));
        parser.parse([](int, int) { return false; });
        QCOMPARE(parser.pending(), 0);
    }
}

// Runs the slots without a QApplication, since the parser needs no event loop.
QTEST_APPLESS_MAIN(TestTouchParser)
#include "test_touch_parser.moc"
