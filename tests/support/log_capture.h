#pragma once
// A capture of the log lines written while it lives, from any thread.

#include "platform/bounded_log.h"

#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <mutex>
#include <vector>

// Collects the debug log lines written while it lives. The reports
// (platform::report) are paced afresh for each capture, as from the
// program's start, and their lines captured as they come out.
class LogCapture {
public:
    LogCapture()
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            storage().clear();
            times().clear();
            previous() = qInstallMessageHandler(&LogCapture::handler);
        }
        previousReports_ = platform::useLimiterForReports(&reports_);
    }
    ~LogCapture()
    {
        platform::useLimiterForReports(previousReports_);
        qInstallMessageHandler(previous());
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // A deep copy: a copy sharing the captured list's data would be released
    // outside the lock while another thread's log line detaches that data.
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList copy;
        copy.reserve(storage().size());
        for (const QString &line : storage())
            copy.append(QString(line.constData(), line.size()));
        return copy;
    }
    // A line with the steady time at which the program wrote it (the
    // handler runs in the writer's call): what the program did before the
    // line came before that time, what it did after came after it.
    struct TimedLine {
        QString text;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<TimedLine> timedLines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<TimedLine> copy;
        copy.reserve(size_t(storage().size()));
        for (qsizetype i = 0; i < storage().size(); ++i)
            copy.push_back({QString(storage()[i].constData(), storage()[i].size()), times()[size_t(i)]});
        return copy;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        storage().clear();
        times().clear();
    }

private:
    platform::LogLimiter reports_{platform::LogLimiter::MessageSink(&LogCapture::handler)};
    platform::LogLimiter *previousReports_ = nullptr;

    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &storage()
    {
        static QStringList s;
        return s;
    }
    static std::vector<std::chrono::steady_clock::time_point> &times()
    {
        static std::vector<std::chrono::steady_clock::time_point> t;
        return t;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        const auto at = std::chrono::steady_clock::now();
        // Kept as a copy of its own, shared with no string of the writer.
        const QString line(message.constData(), message.size());
        std::lock_guard<std::mutex> lock(mutex());
        storage().append(line);
        times().push_back(at);
    }
};
