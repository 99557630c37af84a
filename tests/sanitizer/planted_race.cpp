// Races planted on purpose, run only in thread-sanitizer builds: ctest
// expects the sanitizer run to report each of them as a race in this
// project's code (see tests/sanitizer/CMakeLists.txt). It shows that the way
// the run sets aside Qt's own reports does not hide ours, even where Qt's
// frames lie under our stacks or Qt makes one of the two accesses.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// One variable a race: the sanitizer reports one race an address.
int g_threadCounter = 0;
int g_poolCounter = 0;
char g_buffer[64];
QString g_shared;
QString g_sharedWithQThread;
QString g_sharedWithRun;
int g_afterCommand = 0;

// Each racing write has a function of its own, so that its name shows in
// the report that ctest looks for.
Q_NEVER_INLINE void racyStdThreadWrite() { g_threadCounter = 1; }
Q_NEVER_INLINE void racyPoolThreadWrite() { g_poolCounter = 1; }
Q_NEVER_INLINE void racyWriteUnderQtCopy()
{
    for (char &c : g_buffer)
        c = 'x';
}

std::atomic<int> g_stdAppendersReady{0};
std::atomic<int> g_appendersReady{0};
std::atomic<int> g_runAppendersReady{0};

// Both appenders of a pair start only once the other is ready, so that their
// appends overlap in time: the sanitizer remembers only recent accesses, and
// a thread that finished its appends before the other began would go unseen.
void waitForPartner(std::atomic<int> &ready)
{
    ++ready;
    while (ready.load() < 2)
        std::this_thread::yield();
}

// The racing appends copy whole chunks into a string whose room was
// reserved beforehand, each round from an emptied string: the buffer never
// moves and every copy lands on its first characters, so the sanitizer sees
// two copies (memcpy) writing one piece of memory however the two threads
// are scheduled (appends that merely followed each other would land on
// different characters, and the race on the length itself lies in Qt's code,
// which the sanitizer does not see).
constexpr int kChunkChars = 64;
constexpr int kAppends = 1000;
constexpr qsizetype kReserved = 4 * kChunkChars;

Q_NEVER_INLINE void appendChunks(QString &target, QLatin1Char fill)
{
    const QString chunk(kChunkChars, fill);
    for (int i = 0; i < kAppends; ++i) {
        target.resize(0);
        target.append(chunk.constData(), chunk.size());
    }
}

// Appends through Qt's out-of-line string code: the access the sanitizer
// sees is Qt's (its copy), the caller that shares the string between
// threads is ours.
Q_NEVER_INLINE void racyAppendThroughQt()
{
    waitForPartner(g_stdAppendersReady);
    appendChunks(g_shared, QLatin1Char('x'));
}

// The same through Qt's string code, on a thread that Qt started: the
// thread is Qt's, the code appending on it is ours. Each of the two
// appenders first waits for the other, so that their appends overlap.
Q_NEVER_INLINE void racyAppendOnQThread()
{
    waitForPartner(g_appendersReady);
    appendChunks(g_sharedWithQThread, QLatin1Char('y'));
}

// A thread class of ours whose run() itself calls into Qt's string code:
// no frame of ours stands between Qt's thread start and Qt's copy, as the
// sanitizer records our functions by where they were called from (here
// Qt's thread start), so the access looks like Qt's own on a thread of
// Qt's. The thread was started by our code all the same.
class RunAppender : public QThread {
public:
    RunAppender(QString &target, std::atomic<int> &ready, QLatin1Char fill)
        : target_(target), ready_(ready), fill_(fill)
    {
    }

protected:
    void run() override
    {
        waitForPartner(ready_);
        const QString chunk(kChunkChars, fill_);
        for (int i = 0; i < kAppends; ++i) {
            target_.resize(0);
            target_.append(chunk.constData(), chunk.size());
        }
    }

private:
    QString &target_;
    std::atomic<int> &ready_;
    const QLatin1Char fill_;
};

Q_NEVER_INLINE void racyAppendAgainstRun()
{
    waitForPartner(g_runAppendersReady);
    appendChunks(g_sharedWithRun, QLatin1Char('w'));
}

// The same on a string of its own, started by main() itself straight
// through Qt, as the program starts its recorder: the stack that started
// the thread holds nothing under Qt's start but the call of main().
QString g_sharedWithMainsRun;
std::atomic<int> g_mainsRunAppendersReady{0};

Q_NEVER_INLINE void racyAppendAgainstMainsRun()
{
    waitForPartner(g_mainsRunAppendersReady);
    appendChunks(g_sharedWithMainsRun, QLatin1Char('u'));
}

// Runs an external command, then writes: the thread that started a child
// process must still be checked afterwards.
Q_NEVER_INLINE void racyWriteAfterCommand()
{
    QProcess command;
    command.start(QStringLiteral("true"), {});
    command.waitForFinished(30000);
    g_afterCommand = 1;
}

} // namespace

class PlantedRace : public QObject {
    Q_OBJECT

private slots:
    // Both writes are our code; the main thread's stack runs through the
    // test harness's library.
    void stdThreadAgainstTestFunction()
    {
        std::thread writer(racyStdThreadWrite);
        g_threadCounter = 2;
        writer.join();
        // Read once both writes are over: a variable that nothing reads is
        // dropped by the optimiser, and its race with it.
        QVERIFY(g_threadCounter == 1 || g_threadCounter == 2);
    }

    // One write on a thread of Qt's pool: Qt's frames lie under it.
    void poolThreadAgainstMainThread()
    {
        QThreadPool pool;
        pool.start(racyPoolThreadWrite);
        g_poolCounter = 2;
        pool.waitForDone();
        QVERIFY(g_poolCounter == 1 || g_poolCounter == 2);
    }

    // Qt's own copy (memcpy inside QtCore) reads while our code writes.
    void qtCopyAgainstOurWrite()
    {
        std::thread writer(racyWriteUnderQtCopy);
        const QByteArray copy(g_buffer, sizeof g_buffer);
        writer.join();
        QCOMPARE(copy.size(), qsizetype(sizeof g_buffer));
    }

    // Two threads of ours append to one string: every access lies inside
    // Qt's library, under a frame of ours (racyAppendThroughQt).
    void twoThreadsAppendToOneString()
    {
        g_shared.reserve(kReserved);
        std::thread first(racyAppendThroughQt);
        std::thread second(racyAppendThroughQt);
        first.join();
        second.join();
    }

    // A worker QThread appends while the main thread does, both inside
    // Qt's string code; the worker then ends and is deleted, which adds
    // Qt's own reports of its end (set aside). The race stays ours: our
    // code runs on the worker when it appends.
    void qThreadAppendsAgainstMainThread()
    {
        g_sharedWithQThread.reserve(kReserved);
        std::unique_ptr<QThread> worker(QThread::create(racyAppendOnQThread));
        worker->start();
        racyAppendOnQThread();
        QVERIFY(worker->wait(60000));
    }

    // A thread class of ours appends straight from run() while the main
    // thread appends: the worker's stack shows only Qt's frames.
    void qThreadRunAppendsAgainstMainThread()
    {
        g_sharedWithRun.reserve(kReserved);
        RunAppender worker(g_sharedWithRun, g_runAppendersReady, QLatin1Char('z'));
        worker.start();
        racyAppendAgainstRun();
        QVERIFY(worker.wait(60000));
    }

    // A thread of ours starts a child process, then writes what the main
    // thread wrote meanwhile; the program then starts another thread.
    void threadThatRanACommandAgainstMainThread()
    {
        std::thread worker(racyWriteAfterCommand);
        g_afterCommand = 2;
        worker.join();
        QVERIFY(g_afterCommand == 1 || g_afterCommand == 2);
        std::thread([] {}).join();
    }
};

// The test functions, then a thread class of ours that main() starts.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    PlantedRace test;
    const int failed = QTest::qExec(&test, argc, argv);
    g_sharedWithMainsRun.reserve(kReserved);
    RunAppender worker(g_sharedWithMainsRun, g_mainsRunAppendersReady, QLatin1Char('v'));
    worker.start();
    racyAppendAgainstMainsRun();
    return worker.wait(60000) ? failed : 1;
}
#include "planted_race.moc"
