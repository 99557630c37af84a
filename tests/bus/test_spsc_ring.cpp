// The single-producer single-consumer ring that carries events and rows
// between threads. Meant to be run under ThreadSanitizer too.
#include "bus/spsc_ring.h"

#include <QString>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// An entry whose members must always agree with each other.
struct Cycle {
    int number = 0;
    double value = 0;
    QString text;
    int words[16] = {};
};

Cycle makeCycle(int n)
{
    Cycle c;
    c.number = n;
    c.value = n * 0.5;
    c.text = QString::number(n);
    for (int &w : c.words)
        w = n;
    return c;
}

bool consistent(const Cycle &c)
{
    if (c.value != c.number * 0.5 || c.text != QString::number(c.number))
        return false;
    for (int w : c.words)
        if (w != c.number)
            return false;
    return true;
}

} // namespace

class SpscRingTest : public QObject {
    Q_OBJECT

private slots:
    void ringKeepsOrderAndDropsTheNewestWhenFull()
    {
        SpscRing<int, 60> ring;
        for (int i = 0; i < 59; ++i)
            QVERIFY(ring.push(i));
        QVERIFY(!ring.push(99)); // full: 59 entries in 60 slots
        QCOMPARE(ring.dropped(), 1);
        QCOMPARE(ring.size(), 59);
        int v = -1;
        for (int i = 0; i < 59; ++i) {
            QVERIFY(ring.pop(v));
            QCOMPARE(v, i); // the oldest entries survive, in order
        }
        QVERIFY(!ring.pop(v));
        QVERIFY(ring.empty());
    }

    void ringAcrossThreadsLosesNothingItAccepted()
    {
        SpscRing<Cycle, 60> ring;
        constexpr int kEntries = 50000;
        QThread *producer = QThread::create([&] {
            for (int n = 1; n <= kEntries; ++n)
                while (!ring.push(makeCycle(n)))
                    QThread::yieldCurrentThread();
        });
        producer->start();
        int expected = 1;
        Cycle c;
        while (expected <= kEntries) {
            if (ring.pop(c)) {
                QVERIFY(consistent(c));
                QCOMPARE(c.number, expected);
                ++expected;
            }
        }
        QVERIFY(producer->wait(testsupport::scaledMs(10000)));
        delete producer;
    }
};

QTEST_GUILESS_MAIN(SpscRingTest)
#include "test_spsc_ring.moc"
