#pragma once
// The display program itself (the test's edition, from the folder of both
// programs, DDU_PROGRAM_DIR) started on a tree as a child process, its log
// gathered as it comes; what it promises at any moment: SIGTERM, SIGINT and
// SIGHUP end it in order (every thread stopped, exit status 0) within 2 s.

#include "platform/edition.h"
#include "support/keypad_double.h"
#include "support/promise_time.h"
#include "support/process_memory.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef DDU_PROGRAM_DIR
#error "DDU_PROGRAM_DIR names the folder of the display programs"
#endif

namespace displayprogram {

// The program's promise: a stop ends it within 2 s. Not stretched under
// load; a sanitizer build allows its own slowdown.
constexpr int kStopBoundMs = testsupport::promiseMs(2000);
// Only against a start or a wait that hangs.
inline int upBoundMs() { return testsupport::scaledMs(60000); }
inline int waitBoundMs() { return testsupport::scaledMs(20000); }
// Written by the bus thread each time it opens the controller's link.
constexpr char kBusThreadLine[] = "SIU:Initializing UART...";
// Written by the GUI thread once the start-up is over and it serves events.
constexpr char kUpLine[] = "Display up:";

} // namespace displayprogram

class DisplayProgram {
public:
    struct Links {
        QString mvb;    // DDU_MVB_TTY: the controller's terminal
        QString keypad; // DDU_KEYPAD_TTY: the keypad's terminal
    };

    explicit DisplayProgram(const QString &root, const Links &links = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DDU_ROOT", root);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!links.mvb.isEmpty())
            env.insert("DDU_MVB_TTY", links.mvb);
        if (!links.keypad.isEmpty())
            env.insert("DDU_KEYPAD_TTY", links.keypad);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~DisplayProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid(), SIGCONT);
            process.kill();
            process.waitForFinished(displayprogram::waitBoundMs());
        }
    }
    DisplayProgram(const DisplayProgram &) = delete;
    DisplayProgram &operator=(const DisplayProgram &) = delete;

    bool start()
    {
        process.start(QStringLiteral(DDU_PROGRAM_DIR "/") + QLatin1String(edition::kProgramFile), {});
        return process.waitForStarted(testsupport::scaledMs(10000));
    }
    pid_t pid() const { return pid_t(process.processId()); }

    // Reads the log until `done` holds, the program ends or `boundMs` passes.
    // The verdict is the look that ended the loop: `done` may look at a
    // moment of the program (a thread in its wait) that a second look no
    // longer sees.
    template <typename Done>
    bool readUntil(Done done, int boundMs)
    {
        QDeadlineTimer deadline(boundMs);
        bool met = false;
        while (!(met = done()) && process.state() == QProcess::Running && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            log += process.readAll();
        }
        return met;
    }
    // Looks at `done` every fraction of a millisecond, so the moment it
    // first holds is caught in the program's first milliseconds too, until
    // it holds, the program ends or `boundMs` passes; the log is read on
    // the way.
    template <typename Done>
    bool pollUntil(Done done, int boundMs)
    {
        constexpr useconds_t kPollUs = 200;
        QDeadlineTimer deadline(boundMs);
        // The verdict is the look that ended the loop: a second look could
        // see another moment of the start.
        bool met = false;
        while (!(met = done()) && process.state() == QProcess::Running && !deadline.hasExpired()) {
            ::usleep(kPollUs);
            process.waitForReadyRead(0);
            log += process.readAll();
        }
        return met;
    }
    // Whether the program has a file whose path holds `part` mapped (a
    // library or plugin it has loaded).
    bool hasMapped(const QByteArray &part) const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid()));
        return process.state() == QProcess::Running && maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
    }
    // Up and running: the start-up is over (the GUI thread serves events)
    // and the bus thread, started by the window after the stop signals are
    // taken, has written its first line. A signal then meets its handler,
    // and the time until the end is the stop's own, not the rest of a start
    // that a loaded machine stretches.
    bool waitUp()
    {
        return readUntil(
            [this] { return log.contains(displayprogram::kUpLine) && log.contains(displayprogram::kBusThreadLine); },
            displayprogram::upBoundMs());
    }
    // Everything the program wrote before it was halted.
    void readAllWritten()
    {
        while (process.waitForReadyRead(100))
            log += process.readAll();
        log += process.readAll();
    }
    qsizetype count(const char *line) const { return log.count(line); }

    // Whether the thread `tid` of the program sleeps in a kernel function
    // whose name holds `channel`. Where the kernel hides the function a
    // thread waits in (its wait channel reads "0"), a thread asleep counts.
    bool threadSleepsIn(pid_t tid, const char *channel) const
    {
        if (process.state() != QProcess::Running || tid <= 0)
            return false;
        const QString task = QStringLiteral("/proc/%1/task/%2/").arg(pid()).arg(tid);
        QFile wchan(task + QStringLiteral("wchan"));
        if (!wchan.open(QIODevice::ReadOnly))
            return false;
        const QByteArray waitsIn = wchan.readAll().trimmed();
        if (!waitsIn.isEmpty() && waitsIn != "0")
            return waitsIn.contains(channel);
        QFile stat(task + QStringLiteral("stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "<pid> (<name>) <state> ...": the name may hold spaces.
        const QByteArray line = stat.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        return nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "S";
    }
    // Whether the GUI thread (the program's first) sleeps in its event
    // loop's poll, every event it had served: it sleeps nowhere else for
    // long.
    bool guiThreadWaitsForEvents() const { return threadSleepsIn(pid(), "poll"); }
    // The program's thread of that name (as the kernel keeps it), 0 when
    // there is none.
    pid_t threadNamed(const QByteArray &name) const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid());
        for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                return pid_t(tid.toInt());
        }
        return 0;
    }
    // Whether the thread `tid` of the program waits with a deadline, as a
    // condition's timed wait does, rather than on a lock, where no deadline
    // is given: the futex call it is in, as the kernel shows it ("<number>
    // <first argument> <operation> <value> <timeout> ..."). Where the kernel
    // does not show the call, any wait counts.
    bool threadWaitsWithADeadline(pid_t tid) const
    {
        QFile call(QStringLiteral("/proc/%1/task/%2/syscall").arg(pid()).arg(tid));
        if (!call.open(QIODevice::ReadOnly))
            return true;
        const QList<QByteArray> fields = call.readAll().trimmed().split(' ');
        if (fields.size() < 5 || fields[0].toLong() != SYS_futex)
            return false;
        bool known = false;
        const qulonglong operation = fields[2].toULongLong(&known, 0);
        return known && (operation & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET && fields[4].toULongLong(nullptr, 0) != 0;
    }
    // Whether the thread named `name` waits on a condition with a deadline
    // now: the pause of a thread that works at a pace, rather than its work
    // (whose syncs take what the disk gives them); a lock it may wait on
    // is taken without one.
    bool threadPausesNow(const char *name)
    {
        const pid_t thread = threadNamed(name);
        return threadSleepsIn(thread, "futex") && threadWaitsWithADeadline(thread);
    }
    // Whether the recorder waits in its pause between two passes rather
    // than works through a pass (a pass that records events ends with
    // syncs): a pass never makes a timed wait. Seen twice in a row.
    bool waitForRecorderPause(int boundMs)
    {
        int seen = 0;
        return readUntil(
            [&] {
                if (seen < 2)
                    seen = threadPausesNow("file_thread") ? seen + 1 : 0;
                return seen >= 2;
            },
            boundMs);
    }
    // Waits until the GUI thread has served a refresh tick (every 100 ms)
    // after all it had to do now: it waits in its poll, and waits there
    // again more than two tick periods later. Each tick's timer wakes it,
    // so being back in the poll then means the expired timers were served,
    // however long a loaded machine kept it from running.
    bool waitForATickServed(int boundMs)
    {
        constexpr qint64 kTwoTicksMs = 250;
        QElapsedTimer idleSince;
        QElapsedTimer took;
        took.start();
        const bool served = QTest::qWaitFor(
            [&] {
                if (!guiThreadWaitsForEvents())
                    return false;
                if (!idleSince.isValid())
                    idleSince.start();
                return idleSince.elapsed() > kTwoTicksMs;
            },
            boundMs);
        ++tickWaits;
        longestTickWaitMs = std::max(longestTickWaitMs, took.elapsed());
        return served;
    }
    // What the waits for a served tick took: a measure of the load.
    int tickWaits = 0;
    qint64 longestTickWaitMs = 0;

    // Sends the keys of `route` ("down*3 enter up"), each once the display
    // has taken the one before: it has read it from the line and its GUI
    // thread has served a refresh tick since (where keys are taken; keys
    // of one kind that meet in one tick count once). Enter presses a
    // control with an animated click whose slot runs 100 ms after the tick
    // that took the key (a digit of the pad puts the cursor back to rest
    // there, a page's button opens its page), which may come late in the
    // first wait: after an Enter the display serves its timers over a
    // second wait of two tick periods too, the click's end among them.
    bool press(KeypadDouble &keypad, const QString &route, int boundMs)
    {
        static const QHash<QString, QByteArray> codes{
            {"home", "04"}, {"ret", "05"}, {"up", "06"}, {"down", "07"}, {"enter", "08"}};
        for (const QString &step : route.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = step.split(QLatin1Char('*'));
            for (int i = 0, n = parts.value(1, QStringLiteral("1")).toInt(); i < n; ++i) {
                if (!codes.contains(parts[0]) || !keypad.sendFrame(codes[parts[0]]))
                    return false;
                if (!QTest::qWaitFor([&] { return keypad.pendingBytes() == 0; }, boundMs)
                    || !waitForATickServed(boundMs))
                    return false;
                if (parts[0] == u"enter" && !waitForATickServed(boundMs))
                    return false;
            }
        }
        return true;
    }

    // Ends a program that a pipe may hold (a test that failed with the
    // program waiting to open one): each pipe is opened for a moment from
    // the writing side, which frees a reader's open, and the program is
    // killed, until it has ended, so the test ends too.
    void freeFromPipes(const QStringList &pipes)
    {
        while (process.state() != QProcess::NotRunning && !process.waitForFinished(100)) {
            for (const QString &pipe : pipes) {
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            process.kill();
        }
    }

    // A figure of /proc/<pid>/status in kB ("VmHWM:" the peak resident
    // memory, "VmRSS:" the present one); -1 once the program has ended.
    long statusKb(const char *name) const
    {
        if (process.state() != QProcess::Running)
            return -1;
        return testsupport::statusKb(name, QString::number(pid()));
    }

    // Signals `signo` and waits for the end within the program's promise.
    bool stoppedWithinPromise(int signo, qint64 *tookMs, bool resume = false)
    {
        QElapsedTimer took;
        took.start();
        if (::kill(pid(), signo) != 0 || (resume && ::kill(pid(), SIGCONT) != 0))
            return false;
        const bool ended = process.waitForFinished(displayprogram::kStopBoundMs);
        *tookMs = took.elapsed();
        stopTookMs_ = *tookMs;
        stopEnded_ = ended;
        log += process.readAll();
        // The test library cuts a failure's message short: the end of the
        // log, where the stop's lines are, goes out whole here.
        if (!ended)
            std::fprintf(stderr, "not stopped %lld ms after the signal; the log's end:\n%s\n",
                         static_cast<long long>(*tookMs), log.right(4000).constData());
        return ended;
    }

    // The orderly stop's marks: exit code 0, the signal and every thread.
    void verifyOrderlyStop(int signo)
    {
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(log.contains("Signal " + QByteArray::number(signo) + " received: stopping"), tail());
        QVERIFY2(log.contains("All threads stopped"), tail());
    }
    // The log's last lines, after how long the last stop took (a flood
    // can fill the lines shown).
    const char *tail()
    {
        if (stopTookMs_ >= 0)
            tail_ = (stopEnded_ ? "stopped " : "not stopped ") + QByteArray::number(stopTookMs_)
                    + " ms after the signal; the log's end:\n";
        else
            tail_.clear();
        tail_ += log.right(2000);
        return tail_.constData();
    }

    QProcess process;
    QByteArray log;

private:
    QByteArray tail_;
    qint64 stopTookMs_ = -1;
    bool stopEnded_ = false;
};
