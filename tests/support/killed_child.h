#pragma once
// Power-cut harness: runs a helper program that writes files and reports each
// completed write as one line on its standard output, then kills it with
// SIGKILL at a chosen moment and collects every line it managed to report.
//
// A helper prints a line only after its write has been flushed, so the last
// line collected names the newest state that must survive the kill; the
// state the helper was writing when killed may or may not have landed.
//
// Every wait is bounded: start, the first report, the kill and the reaping.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include "support/test_time.h"

struct KilledChildRound {
    bool started = false;  // the helper ran and reported at least `minReports`
    bool killed = false;   // it was still running when the kill came
    QStringList reports;   // whole lines, in order
    QString error;         // what went wrong, for the test's message

    QString last() const { return reports.isEmpty() ? QString() : reports.last(); }
};

// Starts `program` with `args`, waits (at most `timeoutMs`) for `minReports`
// lines, lets it run for another `killAfterMs`, kills it and reaps it.
inline KilledChildRound runAndKill(const QString &program, const QStringList &args, int minReports,
                                   int killAfterMs, int timeoutMs = testsupport::scaledMs(10000))
{
    KilledChildRound round;
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(program, args);
    if (!child.waitForStarted(timeoutMs)) {
        round.error = QStringLiteral("did not start: ") + child.errorString();
        return round;
    }

    QByteArray pending;
    auto collect = [&] {
        pending += child.readAllStandardOutput();
        int feed;
        while ((feed = pending.indexOf('\n')) >= 0) {
            round.reports.append(QString::fromLatin1(pending.left(feed)));
            pending.remove(0, feed + 1);
        }
    };

    QElapsedTimer clock;
    clock.start();
    while (round.reports.size() < minReports && clock.elapsed() < timeoutMs
           && child.state() == QProcess::Running) {
        child.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
        collect();
    }
    round.started = round.reports.size() >= minReports;

    // Keep draining the pipe while the helper runs on, so it never blocks on
    // a full pipe and its timing stays that of a free-running writer.
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < killAfterMs && child.state() == QProcess::Running) {
        child.waitForReadyRead(int(qMax<qint64>(1, killAfterMs - running.elapsed())));
        collect();
    }

    round.killed = child.state() == QProcess::Running;
    child.kill(); // SIGKILL: no handler, no flush, no exit code
    if (!child.waitForFinished(timeoutMs))
        round.error = QStringLiteral("did not end after SIGKILL");
    collect(); // lines written to the pipe before the kill are still in it
    return round;
}
