// Random bytes through the keypad ring and parser, in bounded rounds with a
// fixed seed (DDU_FUZZ_SEED picks another): the parser never leaves its
// buffers, every valid frame embedded in the noise is found, and a full
// ring never makes one code out of the bytes on both sides of a loss.
// Meant to run under AddressSanitizer and UndefinedBehaviorSanitizer too.

#include "keypad_frames.h"

#include "support/fuzz_env.h"
#include "support/keypad_double.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

quint32 fuzzSeed() { return testsupport::fuzzSeed(20240305u); }

void checkInvariants(const KeypadFrameParser &p)
{
    QVERIFY(p.writePosition() >= 0 && p.writePosition() < KeypadFrameParser::kRingSize);
    QVERIFY(p.readPosition() >= 0 && p.readPosition() < KeypadFrameParser::kRingSize);
    QCOMPARE(p.pending() + p.room(), KeypadFrameParser::kRingSize - 1);
    QVERIFY(p.codeLength() >= 0 && p.codeLength() < KeypadFrameParser::kCodeSize);
}

// Noise rich in the frame's own characters, so that partial frames, stray
// starts and spurious codes are common.
QByteArray noise(QRandomGenerator &rng, int maxLength, bool frameBytes)
{
    static const char kFrameish[] = "$,0123456789AB#";
    QByteArray out;
    const int n = int(rng.bounded(maxLength + 1));
    for (int i = 0; i < n; ++i) {
        char c = rng.bounded(4) == 0 ? kFrameish[rng.bounded(int(sizeof kFrameish - 1))] : char(rng.bounded(256));
        if (!frameBytes && (c == '$' || c == ','))
            c = 'n';
        out.append(c);
    }
    return out;
}

} // namespace

class TestKeypadFuzz : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qInfo("seed %u", fuzzSeed()); }
    void embeddedFramesAreFound();
    void overflowNeverJoinsCodes();
};

void TestKeypadFuzz::embeddedFramesAreFound()
{
    QRandomGenerator rng(fuzzSeed());
    for (int round = 0; round < 200; ++round) {
        // A stream of noise with valid key frames at random places.
        QByteArray stream;
        QList<QByteArray> embedded;
        for (int segment = 0; segment < 20; ++segment) {
            stream += noise(rng, 60, true);
            // Now and then a code far longer than the parser's code buffer.
            if (rng.bounded(10) == 0)
                stream += "$," + noise(rng, 1500, false);
            if (rng.bounded(3) != 0) {
                const QByteArray code = "0" + QByteArray::number(1 + rng.bounded(8));
                embedded.append(code);
                stream += KeypadDouble::frame(code);
            }
        }
        // Fed in random reads, parsed after each as the tick would.
        FrameRun run;
        run.cabKnown = true;
        for (qsizetype at = 0; at < stream.size();) {
            const int size = 1 + int(rng.bounded(300));
            QCOMPARE(run.feed(stream.mid(at, size)), int(stream.mid(at, size).size()));
            checkInvariants(run.parser);
            at += size;
        }
        // Every embedded code appears among the closed codes, in order;
        // noise may add codes of its own around them.
        int next = 0;
        for (const QByteArray &code : std::as_const(run.codes)) {
            if (next < embedded.size() && code == embedded.at(next))
                ++next;
        }
        QVERIFY2(next == embedded.size(), qPrintable(QStringLiteral("round %1: %2 of %3 frames found")
                                                         .arg(round)
                                                         .arg(next)
                                                         .arg(embedded.size())));
        // Interpretation in both states takes any code.
        for (const QByteArray &code : std::as_const(run.codes)) {
            interpretKeypadCode(code.constData(), int(code.size()), false);
            interpretKeypadCode(code.constData(), int(code.size()), true);
        }
    }
}

void TestKeypadFuzz::overflowNeverJoinsCodes()
{
    QRandomGenerator rng(fuzzSeed() + 1);
    // One stream of frames with noise between them. Each frame carries a
    // serial number twice, so that a code made of the head of one frame and
    // the tail of another matches no frame sent.
    struct Sent {
        qsizetype first, last; // from the "$" to the closing ","
        QByteArray code;
    };
    QByteArray stream;
    QList<Sent> sent;
    for (int serial = 0; serial < 6000; ++serial) {
        stream += noise(rng, 12, false);
        const QByteArray tag = QByteArray::number(serial);
        const QByteArray code = "0" + QByteArray::number(1 + rng.bounded(8)) + "-" + tag + "-" + tag;
        const qsizetype first = stream.size();
        stream += KeypadDouble::frame(code);
        sent.append({first, stream.size() - 2, code});
    }

    // Cut into reads of random size; several reads may arrive before a
    // parse, so the ring fills and drops the ends of reads.
    FrameRun run;
    run.cabKnown = true;
    std::vector<bool> stored(size_t(stream.size()), false);
    for (qsizetype at = 0; at < stream.size();) {
        const QByteArray chunk = stream.mid(at, 1 + rng.bounded(700));
        const int n = run.parser.append(chunk.constData(), int(chunk.size()));
        checkInvariants(run.parser);
        std::fill(stored.begin() + at, stored.begin() + at + n, true);
        at += chunk.size();
        if (rng.bounded(3) == 0) {
            run.parse();
            checkInvariants(run.parser);
        }
    }
    run.parse();
    QVERIFY(run.parser.dropped() > 0);

    // Exactly the frames that reached the ring whole are found.
    QList<QByteArray> whole;
    for (const Sent &f : std::as_const(sent)) {
        if (std::all_of(stored.begin() + f.first, stored.begin() + f.last + 1, [](bool b) { return b; }))
            whole.append(f.code);
    }
    QVERIFY(whole.size() > sent.size() / 4);
    QCOMPARE(run.codes, whole);
}

QTEST_GUILESS_MAIN(TestKeypadFuzz)
#include "test_keypad_fuzz.moc"
