#pragma once
// The log's limiter as the program has it, for tests: every message of
// Qt's message output and every report (platform::report) goes to it, on
// the fixed clock, and its lines are kept. `Written` reads them back with
// the messages they stand for.

#include "platform/bounded_log.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <atomic>

namespace testsupport {

// What a limiter wrote: its lines, and the messages they account for (a
// line stands for itself, a count line for its count, a report's first
// line "(N times)" for N).
struct Written {
    QList<QByteArray> lines;
    qint64 accountedFor = 0;
    int countLines = 0;

    int linesWith(const QByteArray &text) const
    {
        int n = 0;
        for (const QByteArray &line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    // The times that lines starting with `text` account for.
    qint64 timesOf(const QByteArray &text) const
    {
        qint64 times = 0;
        for (const QByteArray &line : lines)
            if (line.startsWith(text))
                times += timesIn(line);
        return times;
    }
    static qint64 timesIn(const QByteArray &line)
    {
        static const QRegularExpression repeats(QStringLiteral(" \\((\\d+) (more )?times?\\)$"));
        static const QRegularExpression others(QStringLiteral("^Log: (\\d+) more messages? not shown"));
        const QString text = QString::fromLocal8Bit(line);
        QRegularExpressionMatch count = repeats.match(text);
        if (!count.hasMatch())
            count = others.match(text);
        return count.hasMatch() ? count.captured(1).toLongLong() : 1;
    }
    bool isCountLine(const QByteArray &line) const
    {
        return line.endsWith(" more time)") || line.endsWith(" more times)") || line.startsWith("Log: ");
    }
};

inline Written readWritten(const QByteArray &output)
{
    Written written;
    written.lines = output.split('\n');
    // The output ends with a whole line.
    if (!written.lines.isEmpty() && written.lines.last().isEmpty())
        written.lines.removeLast();
    for (const QByteArray &line : written.lines) {
        written.accountedFor += Written::timesIn(line);
        written.countLines += written.isCountLine(line) ? 1 : 0;
    }
    return written;
}

namespace limitedlog {

inline std::atomic<platform::LogLimiter *> &underTest()
{
    static std::atomic<platform::LogLimiter *> limiter{nullptr};
    return limiter;
}

inline void toLimiterUnderTest(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    underTest().load()->offer(type, context, message);
}

} // namespace limitedlog

// A limiter fed by qWarning and friends and by the reports while it lives,
// on the fixed clock.
class LimitedLog {
public:
    explicit LimitedLog(platform::LogBounds bounds = {})
        : bounds(bounds), limiter([this](const QByteArray &line) { output += line; }, bounds)
    {
        platform::setFixedNow(QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC));
        limitedlog::underTest() = &limiter;
        previousReports = platform::useLimiterForReports(&limiter);
        previous = qInstallMessageHandler(limitedlog::toLimiterUnderTest);
    }
    ~LimitedLog()
    {
        qInstallMessageHandler(previous);
        platform::useLimiterForReports(previousReports);
        limitedlog::underTest() = nullptr;
        platform::clearFixedNow();
    }
    LimitedLog(const LimitedLog &) = delete;
    LimitedLog &operator=(const LimitedLog &) = delete;

    // What was written so far.
    Written written() const { return readWritten(output); }
    // Every count written, then what was written.
    Written finish()
    {
        limiter.reportAll();
        return readWritten(output);
    }
    qint64 mostLines(qint64 seconds) const { return bounds.mostLines(seconds); }

    const platform::LogBounds bounds;
    QByteArray output;
    platform::LogLimiter limiter;

private:
    QtMessageHandler previous = nullptr;
    platform::LogLimiter *previousReports = nullptr;
};

} // namespace testsupport
