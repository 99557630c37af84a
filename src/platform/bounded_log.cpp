#include "platform/bounded_log.h"

#include "platform/clock.h"
#include "platform/log_areas.h"
#include "platform/steering_characters.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QReadWriteLock>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr qint64 kSecondMs = 1000;
constexpr qint64 kLineMillis = 1000;

// The character at `i` of `text` (a surrogate pair taken whole) and its
// length there.
char32_t characterAt(const QString &text, qsizetype i, qsizetype *length)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *length = 1;
    return c.unicode();
}

// The message as it is kept and written: one line whatever it holds (a
// character that would end the line or act unseen, as a name from a stick
// may hold, written as the escape a label shows too), cut at the bound
// (never inside a character or its escape), with the cut and the length
// said. Only the characters up to the bound are looked at.
QString boundedText(const QString &message, int maxChars)
{
    const auto plain = [](QChar c) {
        return !c.isSurrogate() && !actsUnseen(c.unicode()) && !joinsOrHyphenates(c.unicode());
    };
    if (message.size() <= maxChars && std::all_of(message.cbegin(), message.cend(), plain))
        return message;
    QString text;
    text.reserve(maxChars + 8);
    for (qsizetype i = 0, length = 1; i < message.size(); i += length) {
        const char32_t ucs4 = characterAt(message, i, &length);
        const QString shown = writtenAsEscape(message, i, length, ucs4) ? escaped(ucs4) : message.mid(i, length);
        if (text.size() + shown.size() > maxChars)
            return text + QStringLiteral(" [cut: %1 characters in all]").arg(message.size());
        text += shown;
    }
    return text;
}

// A report's key with its values in the places %1 to %9, in one pass: a
// value that holds "%2" stays as it is.
QString filledKey(const QString &key, const QStringList &values)
{
    if (values.isEmpty())
        return key;
    QString line;
    line.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        const QChar next = i + 1 < key.size() ? key.at(i + 1) : QChar();
        const int place = next >= QLatin1Char('1') && next <= QLatin1Char('9') ? next.unicode() - '1' : -1;
        if (c == QLatin1Char('%') && place >= 0 && place < values.size()) {
            line += values.at(place);
            ++i;
        } else {
            line += c;
        }
    }
    return line;
}

// The end of a report's first line that stands for more than one time.
QString timesText(qint64 times) { return QStringLiteral(" (%1 times)").arg(times); }

const char *categoryOrDefault(const char *category) { return category ? category : "default"; }

QByteArray rawName(const char *category)
{
    return QByteArray::fromRawData(category, qsizetype(std::strlen(category)));
}

} // namespace

qint64 LogBounds::mostLines(qint64 seconds) const
{
    const qint64 areas = logarea::names().size();
    // "default", the named other sources and the one they share after.
    const qint64 others = 1 + qint64(maxOtherSources) + 1;
    const auto of = [seconds](LineShare share) { return share.burstLines + share.linesPerSecond * seconds; };
    // The counts' line of each second; at the end, a line for each message
    // and each report the tables hold back and the counts' line, beyond
    // the shares.
    const qint64 atTheEnd = qint64(maxMessages) + qint64(maxReports) + 1;
    return areas * (of(areaShare) + of(reportShare)) + others * of(otherShare) + (seconds + 1) + atTheEnd;
}

LogLimiter::LogLimiter(Sink sink, LogBounds bounds)
    : LogLimiter(
          MessageSink([sink = std::move(sink)](QtMsgType type, const QMessageLogContext &context, const QString &text) {
              QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit();
              line.append('\n');
              sink(line);
          }),
          bounds)
{
}

LogLimiter::LogLimiter(MessageSink sink, LogBounds bounds)
    : sink_(std::move(sink)), bounds_(bounds)
{
    for (const QByteArray &area : logarea::names())
        addSource(area, bounds.areaShare);
    areas_ = int(sources_.size());
    addSource(QByteArrayLiteral("default"), bounds.otherShare);
    sharedSource_ = addSource(QByteArray(), bounds.otherShare);
}

qint64 LogLimiter::sayAgainAfterMs(int times)
{
    constexpr qint64 kMinuteMs = 60 * kSecondMs;
    constexpr qint64 kHourMs = 60 * kMinuteMs;
    switch (times) {
    case 0: return kSecondMs;
    case 1: return kMinuteMs;
    case 2: return 10 * kMinuteMs;
    default: return qint64(times - 2) * kHourMs;
    }
}

QString LogLimiter::othersLine(qint64 count)
{
    return count == 1 ? QStringLiteral("Log: 1 more message not shown (over the log's bound)")
                      : QStringLiteral("Log: %1 more messages not shown (over the log's bound)").arg(count);
}

QString LogLimiter::repeatsText(qint64 count)
{
    return count == 1 ? QStringLiteral(" (1 more time)") : QStringLiteral(" (%1 more times)").arg(count);
}

int LogLimiter::addSource(const QByteArray &name, LineShare share)
{
    const qint64 nowMs = steadyMs();
    const auto full = [nowMs](LineShare of) { return Bucket{of, qint64(of.burstLines) * kLineMillis, nowMs}; };
    Source source;
    source.lines = full(share);
    // Only the program's areas report.
    const bool area = sourceIndex_.size() < logarea::names().size() && !name.isNull();
    source.reportLines = full(area ? bounds_.reportShare : LineShare{});
    sources_.push_back(source);
    const int index = int(sources_.size()) - 1;
    if (!name.isNull())
        sourceIndex_.insert(name, index);
    return index;
}

int LogLimiter::sourceOf(const char *category)
{
    const auto found = sourceIndex_.constFind(rawName(category));
    if (found != sourceIndex_.cend())
        return found.value();
    // A source is never forgotten: one that came back would find its
    // burst again. Those after the bound share one.
    if (otherSources_ >= bounds_.maxOtherSources)
        return sharedSource_;
    ++otherSources_;
    return addSource(QByteArray(category), bounds_.otherShare);
}

namespace {
// The fault whose reports the thread's lines are, 0 for none.
thread_local LogLimiter::FaultId linesAsReportsOf = 0;
} // namespace

LinesAsReports::LinesAsReports(const LastingFault &fault, bool on) : before_(linesAsReportsOf)
{
    if (on)
        linesAsReportsOf = fault.id();
}

LinesAsReports::~LinesAsReports() { linesAsReportsOf = before_; }

void LogLimiter::offer(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (linesAsReportsOf != 0 && type != QtFatalMsg)
        reportOfFault(linesAsReportsOf, type, context.category, message, QStringList());
    else
        offerMessage(type, context, message);
}

void LogLimiter::offerMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString text = boundedText(message, bounds_.maxMessageChars);
    const char *category = categoryOrDefault(context.category);
    QMutexLocker lock(&mutex_);
    const qint64 nowMs = steadyMs();
    startSecondIfDue(nowMs);
    if (type == QtFatalMsg) {
        // The program ends after this line: it and every count go out.
        reportHeldBack(false, nowMs);
        write(type, context, text);
        return;
    }
    // Looked up without a copy: a message held back costs this look-up
    // and a count.
    const Key probe{int(type), rawName(category), text};
    const auto found = index_.constFind(probe);
    if (found == index_.cend()) {
        const int source = sourceOf(category);
        if (!takeLine(source, nowMs)) {
            ++othersHeldBack_;
            return;
        }
        // A copy of its own, no larger than its text.
        const Entries::iterator entry =
            remember(Key{int(type), QByteArray(category), QString(text.constData(), text.size())}, source);
        entry->linesThisSecond = 1;
        write(type, context, text);
        return;
    }
    const Entries::iterator entry = found.value();
    entries_.splice(entries_.begin(), entries_, entry);
    if (entry->linesThisSecond < bounds_.linesPerMessage && takeLine(entry->source, nowMs)) {
        ++entry->linesThisSecond;
        write(type, context, text);
    } else {
        ++entry->heldBack;
    }
}

void LogLimiter::reportDue()
{
    QMutexLocker lock(&mutex_);
    startSecondIfDue(steadyMs());
}

void LogLimiter::reportAll()
{
    QMutexLocker lock(&mutex_);
    reportHeldBack(false, steadyMs());
}

bool LogLimiter::takeLine(int index, qint64 nowMs) { return take(sources_[size_t(index)].lines, nowMs); }

bool LogLimiter::take(Bucket &bucket, qint64 nowMs)
{
    // A test clock set back refills nothing.
    if (nowMs > bucket.refilledAtMs) {
        const qint64 most = qint64(bucket.share.burstLines) * kLineMillis;
        bucket.lineMillis = qMin(most, bucket.lineMillis + (nowMs - bucket.refilledAtMs) * bucket.share.linesPerSecond);
    }
    bucket.refilledAtMs = nowMs;
    if (bucket.lineMillis < kLineMillis)
        return false;
    bucket.lineMillis -= kLineMillis;
    return true;
}

void LogLimiter::startSecondIfDue(qint64 nowMs)
{
    // A test clock set back starts a second as well.
    if (secondStarted_ && nowMs >= secondStartMs_ && nowMs - secondStartMs_ < kSecondMs)
        return;
    const bool secondEnded = secondStarted_;
    secondStarted_ = true;
    secondStartMs_ = nowMs;
    for (Entry &entry : entries_)
        entry.linesThisSecond = 0;
    if (secondEnded)
        reportHeldBack(true, nowMs);
}

void LogLimiter::reportHeldBack(bool withinBound, qint64 nowMs)
{
    sayReports(withinBound, nowMs);
    for (Entry &entry : entries_) {
        if (entry.heldBack == 0)
            continue;
        // Within the bound a count takes a line of its source's share like
        // a message; one that finds none joins the counted messages' line.
        if (withinBound && !takeLine(entry.source, nowMs)) {
            othersHeldBack_ += entry.heldBack;
        } else {
            const QMessageLogContext context(nullptr, 0, nullptr, entry.key.category.constData());
            write(QtMsgType(entry.key.type), context, entry.key.text + repeatsText(entry.heldBack));
        }
        entry.heldBack = 0;
    }
    // One line a second beyond the shares, so this count always goes out.
    if (othersHeldBack_ > 0) {
        write(QtWarningMsg, QMessageLogContext(nullptr, 0, nullptr, "default"), othersLine(othersHeldBack_));
        othersHeldBack_ = 0;
    }
}

void LogLimiter::write(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    sink_(type, context, text);
}

LogLimiter::Entries::iterator LogLimiter::remember(Key key, int source)
{
    if (index_.size() >= qsizetype(bounds_.maxMessages) && !entries_.empty())
        forgetOne();
    entries_.push_front(Entry{std::move(key), source, 0, 0});
    ++sources_[size_t(source)].messages;
    index_.insert(entries_.front().key, entries_.begin());
    return entries_.begin();
}

// The source that holds the most in a table (most recently seen first)
// gives one up, its least recently seen: a flood of different messages or
// reports from one source never pushes out another's.
template <typename List, typename Held>
typename List::iterator LogLimiter::oldestOfFullest(List &table, Held held) const
{
    size_t fullest = 0;
    for (size_t i = 1; i < sources_.size(); ++i)
        if (held(sources_[i]) > held(sources_[fullest]))
            fullest = i;
    auto oldest = std::prev(table.end());
    while (size_t(oldest->source) != fullest && oldest != table.begin())
        --oldest;
    return oldest;
}

void LogLimiter::forgetOne()
{
    // What it held back is still counted.
    const auto oldest = oldestOfFullest(entries_, [](const Source &source) { return source.messages; });
    othersHeldBack_ += oldest->heldBack;
    --sources_[size_t(oldest->source)].messages;
    index_.remove(oldest->key);
    entries_.erase(oldest);
}

void LogLimiter::report(QtMsgType type, const char *category, const QString &message, qint64 times)
{
    report(type, category, message, QStringList(), times);
}

void LogLimiter::report(QtMsgType type, const char *category, const QString &key, const QStringList &values,
                        qint64 times)
{
    countReport(0, 0, type, category, key, values, times);
}

void LogLimiter::reportOfFault(FaultId fault, QtMsgType type, const char *category, const QString &key,
                               const QStringList &values, qint64 times)
{
    countReport(fault, 0, type, category, key, values, times);
}

void LogLimiter::endFault(FaultId fault, QtMsgType type, const char *category, const QString &key,
                          const QStringList &values)
{
    countReport(0, fault, type, category, key, values, 1);
}

void LogLimiter::countReport(FaultId fault, FaultId ends, QtMsgType type, const char *category, const QString &key,
                             const QStringList &values, qint64 times)
{
    if (times <= 0)
        return;
    const QString text = boundedText(key, bounds_.maxMessageChars);
    // Filled before the lock: the values are the caller's cost.
    const QString line = values.isEmpty() ? text : boundedText(filledKey(key, values), bounds_.maxMessageChars);
    const char *name = categoryOrDefault(category);
    QMutexLocker lock(&mutex_);
    const int source = sourceOf(name);
    if (source >= areas_ || type == QtFatalMsg) {
        lock.unlock();
        offerMessage(type, QMessageLogContext(nullptr, 0, nullptr, name), times > 1 ? line + timesText(times) : line);
        return;
    }
    const qint64 nowMs = steadyMs();
    startSecondIfDue(nowMs);
    const Key probe{int(type), rawName(name), text};
    const auto found = reportIndex_.constFind(probe);
    Reports::iterator entry;
    if (found == reportIndex_.cend()) {
        entry = rememberReport(Key{int(type), QByteArray(name), QString(text.constData(), text.size())}, source);
    } else {
        entry = found.value();
        reports_.splice(reports_.begin(), reports_, entry);
    }
    if (ends != 0) {
        for (Report &of : reports_)
            of.ended = of.ended || of.fault == ends;
        entry->endsFault = ends;
    } else {
        // A time of the fault: it is current (again).
        entry->fault = fault;
        entry->ended = false;
    }
    // A run over (quiet for a minute, or a test clock set back) says what
    // it left before the next starts; without a line now, that count
    // goes with the new run's first line.
    const bool runOver = !entry->running || nowMs < entry->lastMs || nowMs - entry->lastMs >= kReportQuietMs;
    if (runOver && entry->running)
        sayReport(*entry, true, nowMs);
    if (runOver) {
        entry->running = true;
        entry->startUnsaid = true;
        entry->startedMs = nowMs;
        entry->step = 0;
    }
    // The latest values, in a copy no larger than the line (the key's own
    // when there are none).
    if (values.isEmpty())
        entry->line = entry->key.text;
    else if (entry->line != line)
        entry->line = QString(line.constData(), line.size());
    entry->lastMs = nowMs;
    entry->unsaid += times;
    if (entry->startUnsaid || nowMs >= entry->nextMs || entry->faultSaidSinceEnd)
        sayReport(*entry, true, nowMs);
}

void LogLimiter::sayReports(bool withinBound, qint64 nowMs)
{
    // The least recently seen first: none waits behind a busy one.
    for (auto report = reports_.rbegin(); report != reports_.rend(); ++report) {
        // An ended fault's count goes out with its end's line.
        if (report->ended)
            continue;
        const bool quiet = nowMs >= report->lastMs && nowMs - report->lastMs >= kReportQuietMs;
        if (!withinBound || report->startUnsaid || quiet || nowMs >= report->nextMs || report->faultSaidSinceEnd)
            sayReport(*report, withinBound, nowMs);
    }
}

bool LogLimiter::sayReport(Report &report, bool withinBound, qint64 nowMs)
{
    if (report.unsaid == 0)
        return true;
    // An end's line comes after every count of its fault's ended reports,
    // and one that finds no share waits with them; a fault current again
    // meanwhile has its counts right after it.
    if (report.endsFault != 0)
        return sayEnd(report, withinBound, nowMs) && sayFaultCounts(report.endsFault, false, withinBound, nowMs);
    // A current fault's line comes after the counts of its ends: the last
    // line about a fault says what is so.
    if (report.fault != 0 && !report.ended && !sayEndsOf(report.fault, withinBound, nowMs))
        return false;
    return sayCount(report, withinBound, nowMs);
}

bool LogLimiter::sayEnd(Report &end, bool withinBound, qint64 nowMs)
{
    return end.unsaid == 0
           || (sayFaultCounts(end.endsFault, true, withinBound, nowMs) && sayCount(end, withinBound, nowMs));
}

bool LogLimiter::sayEndsOf(FaultId fault, bool withinBound, qint64 nowMs)
{
    for (auto report = reports_.rbegin(); report != reports_.rend(); ++report)
        if (report->endsFault == fault && !sayEnd(*report, withinBound, nowMs))
            return false;
    return true;
}

bool LogLimiter::sayFaultCounts(FaultId fault, bool ended, bool withinBound, qint64 nowMs)
{
    for (auto report = reports_.rbegin(); report != reports_.rend(); ++report)
        if (report->fault == fault && report->ended == ended && !sayCount(*report, withinBound, nowMs))
            return false;
    return true;
}

bool LogLimiter::sayCount(Report &report, bool withinBound, qint64 nowMs)
{
    if (report.unsaid == 0)
        return true;
    if (withinBound && !take(sources_[size_t(report.source)].reportLines, nowMs))
        return false;
    QString line = report.line;
    if (!report.startUnsaid)
        line += repeatsText(report.unsaid);
    else if (report.unsaid > 1)
        line += timesText(report.unsaid);
    const QMessageLogContext context(nullptr, 0, nullptr, report.key.category.constData());
    write(QtMsgType(report.key.type), context, line);
    report.unsaid = 0;
    report.startUnsaid = false;
    // A line of a fault makes its end's next line due at once: the end of
    // a fault said is never left unsaid until the end's pace lets it out.
    report.faultSaidSinceEnd = false;
    if (report.fault != 0)
        for (Report &end : reports_)
            end.faultSaidSinceEnd = end.faultSaidSinceEnd || end.endsFault == report.fault;
    // The next count is due at the first point of the falling pace still
    // ahead (a line that waited for its share skips the points it missed).
    while (report.startedMs + sayAgainAfterMs(report.step) <= nowMs)
        ++report.step;
    report.nextMs = report.startedMs + sayAgainAfterMs(report.step);
    return true;
}

LogLimiter::Reports::iterator LogLimiter::rememberReport(Key key, int source)
{
    if (reportIndex_.size() >= qsizetype(bounds_.maxReports) && !reports_.empty())
        forgetOneReport();
    reports_.push_front(Report{std::move(key), source, QString()});
    ++sources_[size_t(source)].reports;
    reportIndex_.insert(reports_.front().key, reports_.begin());
    return reports_.begin();
}

void LogLimiter::forgetOneReport()
{
    const auto oldest = oldestOfFullest(reports_, [](const Source &source) { return source.reports; });
    othersHeldBack_ += oldest->unsaid;
    // Without the end's line its fault's counts are said as any.
    if (oldest->endsFault != 0)
        for (Report &of : reports_)
            of.ended = of.ended && of.fault != oldest->endsFault;
    --sources_[size_t(oldest->source)].reports;
    reportIndex_.remove(oldest->key);
    reports_.erase(oldest);
}

DescriptorLineWriter::DescriptorLineWriter(int fd, int waitMs) : fd_(fd), waitMs_(waitMs)
{
    second_.start();
}

void DescriptorLineWriter::write(const QByteArray &line)
{
    if (linesLost_ > 0) {
        const QByteArray lost = "Log: " + QByteArray::number(linesLost_) + (linesLost_ == 1 ? " line" : " lines")
                                + " not written (the log's output took none)\n";
        if (!writeWhole(lost)) {
            ++linesLost_;
            return;
        }
        linesLost_ = 0;
    }
    if (!writeWhole(line))
        ++linesLost_;
}

int DescriptorLineWriter::waitLeftMs()
{
    if (second_.hasExpired(1000)) {
        second_.restart();
        waitedMs_ = 0;
    }
    return blocked_ ? 0 : int(qMax<qint64>(0, waitMs_ - waitedMs_));
}

bool DescriptorLineWriter::writeWhole(const QByteArray &bytes)
{
    QElapsedTimer waited;
    waited.start();
    const QDeadlineTimer deadline(waitLeftMs());
    qsizetype written = 0;
    while (written < bytes.size()) {
        pollfd output{fd_, POLLOUT, 0};
        const int ready = ::poll(&output, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A reader gone (POLLERR) is never written to: no SIGPIPE.
        if (ready <= 0 || (output.revents & POLLOUT) == 0 || (output.revents & (POLLERR | POLLNVAL)) != 0)
            break;
        const ssize_t n = ::write(fd_, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR || (errno == EAGAIN && !deadline.hasExpired()))
                continue;
            break;
        }
        written += n;
    }
    waitedMs_ += waited.elapsed();
    blocked_ = written < bytes.size();
    return !blocked_;
}

namespace {

// Made once and never destroyed: a thread may still log while the process
// ends.
std::atomic<LogLimiter *> installedLimiter{nullptr};

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    installedLimiter.load()->offer(type, context, message);
}

std::atomic<LogLimiter *> limiterForReports{nullptr};

// Held to read while a report is handed to its limiter, to write while the
// limiter is changed: a limiter a test puts back is no longer in use by
// any thread. Recursive: a report's line may come back as a report.
QReadWriteLock &reportRoute()
{
    static QReadWriteLock lock(QReadWriteLock::Recursive);
    return lock;
}
std::atomic<LogLimiter *> outputLimiter{nullptr};

// Without the program's handler (a test's capture, a tool), the reports
// keep their pace and their lines go to Qt's message output. Made once
// and never destroyed, as the program's.
LogLimiter &messageOutputLimiter()
{
    static LogLimiter *const limiter = [] {
        auto *made = new LogLimiter(LogLimiter::MessageSink(qt_message_output));
        outputLimiter = made;
        return made;
    }();
    return *limiter;
}

LogLimiter &reportLimiter()
{
    if (LogLimiter *limiter = limiterForReports.load())
        return *limiter;
    if (LogLimiter *limiter = installedLimiter.load())
        return *limiter;
    return messageOutputLimiter();
}

// The program's limiter, or the one its reports went to without it.
LogLimiter *limiterWithCounts()
{
    if (LogLimiter *limiter = installedLimiter.load())
        return limiter;
    return outputLimiter.load();
}

// Hands a report of `area` to the limiter in use: `hand(limiter, name)`.
template <typename Hand>
void toReportLimiter(LogArea area, QtMsgType type, Hand hand)
{
    // A line the area's rules switch off is not counted either.
    const QLoggingCategory &category = area();
    if (!category.isEnabled(type == QtFatalMsg ? QtCriticalMsg : type))
        return;
    const QReadLocker route(&reportRoute());
    hand(reportLimiter(), category.categoryName());
}

std::atomic<LogLimiter::FaultId> lastFaultId{0};

} // namespace

void report(LogArea area, QtMsgType type, const QString &text, qint64 times)
{
    report(area, type, text, QStringList(), times);
}

void report(LogArea area, QtMsgType type, const QString &key, const QStringList &values, qint64 times)
{
    toReportLimiter(area, type, [&](LogLimiter &limiter, const char *name) {
        limiter.report(type, name, key, values, times);
    });
}

LastingFault::LastingFault(LogArea area) : area_(area), id_(++lastFaultId) {}

void LastingFault::report(QtMsgType type, const QString &key, const QStringList &values, qint64 times)
{
    toReportLimiter(area_, type, [&](LogLimiter &limiter, const char *name) {
        limiter.reportOfFault(id_, type, name, key, values, times);
    });
}

void LastingFault::end(QtMsgType type, const QString &key, const QStringList &values)
{
    toReportLimiter(area_, type, [&](LogLimiter &limiter, const char *name) {
        limiter.endFault(id_, type, name, key, values);
    });
}

LogLimiter *useLimiterForReports(LogLimiter *limiter)
{
    const QWriteLocker route(&reportRoute());
    return limiterForReports.exchange(limiter);
}

void installBoundedLog()
{
    if (installedLimiter.load())
        return;
    auto *writer = new DescriptorLineWriter(STDERR_FILENO);
    installedLimiter = new LogLimiter([writer](const QByteArray &line) { writer->write(line); });
    qInstallMessageHandler(handleMessage);
    // At a normal end (main returns, exit()) no count stays unwritten. Qt
    // makes its message pattern at its first use and the exit destroys it
    // before what was registered earlier runs: made first, it is still
    // there for the last counts' lines (their category and format).
    (void)qFormatLogMessage(QtInfoMsg, QMessageLogContext(), QString());
    std::atexit(reportAllLogCounts);
}

void reportDueLogCounts()
{
    if (LogLimiter *limiter = limiterWithCounts())
        limiter->reportDue();
}

void reportAllLogCounts()
{
    if (LogLimiter *limiter = limiterWithCounts())
        limiter->reportAll();
}

} // namespace platform
