// The hand-over from worker threads to the thread that made it: the calls
// run there, each worker's in the order it handed them, with what they
// carry whole, woken without being asked while that thread keeps posting
// events to itself; a call that runs the hand-over again is not overtaken
// by calls handed meanwhile; dropped calls never run.
#include "platform/hand_over.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <thread>

using platform::HandOver;

class TestHandOver : public QObject {
    Q_OBJECT

private slots:
    void workersCallsRunHereInOrder();
    void nestedRunIsNotOvertaken();
    void droppedCallsNeverRun();
};

void TestHandOver::workersCallsRunHereInOrder()
{
    constexpr int kCalls = 500;
    HandOver handOver;
    QStringList arrived[2];
    int ranElsewhere = 0;
    const auto work = [&](int worker) {
        for (int i = 0; i < kCalls; ++i) {
            // Made on the worker, read and freed on this thread.
            const QString text = QStringLiteral("%1:%2").arg(worker).arg(i);
            handOver.hand([&, worker, text] {
                if (QThread::currentThread() != QCoreApplication::instance()->thread())
                    ++ranElsewhere;
                arrived[worker].append(text);
            });
        }
    };
    std::thread first(work, 0), second(work, 1);
    // This thread posts to its own event queue all along, as the GUI thread
    // does when it restyles widgets during a load, enough to make Qt grow
    // the queue: a hand-over that posted events from the workers would race
    // with it there, which the thread-sanitizer build reports.
    QObject here;
    int served = 0;
    const QDeadlineTimer deadline(testsupport::scaledMs(60000));
    while (arrived[0].size() + arrived[1].size() < 2 * kCalls && !deadline.hasExpired()) {
        for (int i = 0; i < 50; ++i)
            QMetaObject::invokeMethod(&here, [&served] { ++served; }, Qt::QueuedConnection);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    first.join();
    second.join();
    QVERIFY(served > 0);
    QCOMPARE(ranElsewhere, 0);
    for (int worker = 0; worker < 2; ++worker) {
        QCOMPARE(arrived[worker].size(), kCalls);
        for (int i = 0; i < kCalls; ++i)
            QCOMPARE(arrived[worker].at(i), QStringLiteral("%1:%2").arg(worker).arg(i));
    }
}

void TestHandOver::nestedRunIsNotOvertaken()
{
    HandOver handOver;
    QStringList ran;
    handOver.hand([&] {
        ran << "first";
        handOver.hand([&] { ran << "handed while running"; });
        // A nested pass, as a call that delivers reports itself makes.
        handOver.run();
    });
    handOver.hand([&] { ran << "second"; });
    handOver.run();
    QCOMPARE(ran, (QStringList{"first", "second"}));
    // The call held back runs on a later pass without another hand.
    QTRY_COMPARE(ran, (QStringList{"first", "second", "handed while running"}));
}

void TestHandOver::droppedCallsNeverRun()
{
    HandOver handOver;
    int ran = 0;
    std::thread worker([&] { handOver.hand([&ran] { ++ran; }); });
    worker.join();
    handOver.drop();
    handOver.run();
    QCoreApplication::processEvents();
    QCOMPARE(ran, 0);
    // The hand-over goes on serving.
    handOver.hand([&ran] { ++ran; });
    QTRY_COMPARE(ran, 1);
}

QTEST_GUILESS_MAIN(TestHandOver)
#include "test_hand_over.moc"
