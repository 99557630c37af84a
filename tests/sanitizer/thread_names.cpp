// Thread-sanitizer builds only, run through cmake/tsan-test.sh: each thread
// that names itself is written down with its process and thread id, under
// the name the kernel keeps, and a thread that never names itself is not,
// so that the wrapper can tell Qt's pool threads from ours by id.
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

long kernelThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// The names written down for a thread id of this process, in order.
QStringList namesWrittenFor(long tid)
{
    QFile file(qEnvironmentVariable("DDU_TSAN_THREAD_NAMES"));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable names file>")};
    const QByteArray prefix = QByteArray::number(static_cast<qlonglong>(getpid())) + ' ' +
                              QByteArray::number(static_cast<qlonglong>(tid)) + ' ';
    QStringList names;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            names << QString::fromLatin1(line.mid(prefix.size()));
    return names;
}

// A thread class of ours with a name longer than the kernel keeps. The
// name it read is handed over by `named`: the end of a QThread is told to
// the thread that waits for it under Qt's own locks, which the sanitizer
// does not see when the wait finds the thread already finished.
class LongNamedThread : public QThread {
public:
    std::atomic<long> tid{0};
    std::atomic<bool> named{false};
    QString kernelName;

protected:
    void run() override
    {
        tid = kernelThreadId();
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid.load()));
        if (comm.open(QIODevice::ReadOnly))
            kernelName = QString::fromLatin1(comm.readAll().trimmed());
        named.store(true, std::memory_order_release);
    }
};

} // namespace

class TestThreadNames : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DDU_TSAN_THREAD_NAMES"), "run through cmake/tsan-test.sh");
        // The process opened its account of names before main().
        QCOMPARE(namesWrittenFor(0), QStringList{QStringLiteral("-open-")});
    }

    void eachKindOfThreadIsWrittenDownAsItNamedItself()
    {
        QThreadPool pool;
        std::atomic<long> poolTid{0};
        pool.start([&poolTid] { poolTid = kernelThreadId(); });
        QVERIFY(pool.waitForDone(60000));
        QCOMPARE(namesWrittenFor(poolTid), QStringList{QStringLiteral("Thread (pooled)")});

        std::atomic<long> createdTid{0};
        std::unique_ptr<QThread> created(QThread::create([&createdTid] { createdTid = kernelThreadId(); }));
        created->start();
        QVERIFY(created->wait(60000));
        QCOMPARE(namesWrittenFor(createdTid), QStringList{QStringLiteral("QThread")});

        LongNamedThread ours;
        ours.setObjectName(QStringLiteral("locodata_update_thread"));
        ours.start();
        // Finished before the wait, as a loaded machine may leave it.
        QTRY_VERIFY_WITH_TIMEOUT(ours.isFinished(), 60000);
        QVERIFY(ours.wait(60000));
        QVERIFY(ours.named.load(std::memory_order_acquire));
        QCOMPARE(ours.kernelName, QStringLiteral("locodata_update"));
        QCOMPARE(namesWrittenFor(ours.tid), QStringList{ours.kernelName});

        long plainTid = 0;
        std::thread plain([&plainTid] { plainTid = kernelThreadId(); });
        plain.join();
        QVERIFY(plainTid != 0);
        QCOMPARE(namesWrittenFor(plainTid), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestThreadNames)
#include "thread_names.moc"
