#pragma once
// The program's log grows at a bounded rate whatever writes to it, and no
// source of lines takes another's. Qt and the libraries under it (an image
// reader that warns once for each chunk of a hostile file) write through
// Qt's message output, one line a call, as the program does; the handler
// installed here gives each source (a category: each area of the program,
// "default" for Qt's own messages without one, each category of Qt's or a
// library's) a share of lines of its own, lets each distinct message
// through a few times a second, and counts the rest: a message held back
// is reported in a line of its own ("<message> (N more times)"), or, once
// its source's share or the table of distinct messages has no room for its
// text, in a line that counts such messages together.
// Every message offered is either written or counted in a later line.
//
// A report (platform::report) is something of the program's that may
// happen again and again: a write that fails at every record, a
// controller that does not answer. Its text is said when it starts, then
// with the count of what came since at a falling rate while it lasts (a
// second, a minute, ten minutes and an hour after it started, then every
// hour), and once more, with the count left, when it has not come for a
// minute or the program ends. Reports have a share of lines of their own
// in each area, and a report's count waits under its own text for a line
// whatever else the area writes: one pacing for every repeated line, and
// no count lost. A report whose values change each time (a touch's point,
// counts read from the bus) keeps one text, its key, with places for the
// values ("x- %1 y-%2 screenid-%3"); its lines carry the values of its
// latest time, so a lasting fault is one report however its values vary.
//
// A lasting fault with an end the program sees (a device back, a
// controller in operation) reports through a LastingFault: its end is a
// report of its own, and the fault's counts not yet said go out right
// before the end's line, never after it; while its end waits for its
// line (the end's own pace) they wait with it. An end's time comes out at
// once when a line of its fault went out since the end's last line (the
// end's lines are no more than the fault's), and a line of a fault current
// again comes after its ends' counts not yet said, an end's line before
// the counts of its fault current again: whenever a line about a fault is
// written, the last one says what is so. So no line after the one that
// says a fault ended speaks of it as current, and the counts written at
// the program's end stand only for faults still current, or come just
// before the line of the end they preceded.

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <list>
#include <vector>

namespace platform {

// A source's lines: a burst of this many at once (the start-up's), then
// `linesPerSecond` a second.
struct LineShare {
    int burstLines = 0;
    int linesPerSecond = 0;
};

struct LogBounds {
    // Lines of one message (type, category and text) in a second.
    int linesPerMessage = 3;
    // Each of the program's areas (log_areas.h).
    LineShare areaShare{40, 4};
    // The reports of each area, beside its share (bounded_log.h above).
    LineShare reportShare{10, 1};
    // Each other source: Qt's messages without a category ("default"), and
    // each category of Qt's or of a library's, up to `maxOtherSources`
    // named ones; the categories seen after those share one more.
    LineShare otherShare{20, 2};
    int maxOtherSources = 12;
    // A longer message is cut, saying so; the text kept is its key.
    int maxMessageChars = 512;
    // Distinct messages remembered; when full, the least recently seen of
    // the source that holds the most goes first.
    int maxMessages = 64;
    // Reports remembered; when full, the least recently seen of the area
    // that holds the most goes first, its count joining the line of the
    // messages counted without text.
    int maxReports = 64;

    // The most lines all sources together write in `seconds` after a
    // start, their end included: every share's burst and pace (the
    // areas' reports' too), a line a second counting the messages held
    // back without their text, and at the end a count line for each
    // message and each report the tables hold and one for the rest.
    qint64 mostLines(qint64 seconds) const;
};

class LogLimiter {
public:
    // A lasting fault's reports are known by its number (LastingFault);
    // 0 is none.
    using FaultId = quint64;
    // Writes one whole line (ending in '\n'); called under the limiter's
    // lock, so lines from several threads never mix.
    using Sink = std::function<void(const QByteArray &line)>;
    // Or takes each line's message as Qt's message output does.
    using MessageSink = std::function<void(QtMsgType type, const QMessageLogContext &context, const QString &text)>;

    // The program's areas (log_areas.h) and "default" have their shares
    // from the start.
    explicit LogLimiter(Sink sink, LogBounds bounds = {});
    explicit LogLimiter(MessageSink sink, LogBounds bounds = {});
    LogLimiter(const LogLimiter &) = delete;
    LogLimiter &operator=(const LogLimiter &) = delete;

    // A message from any thread, as Qt's message handler gets it.
    void offer(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // A report that happened `times` more times (bounded_log.h above). A
    // category that is none of the program's areas is offered as a
    // message.
    void report(QtMsgType type, const char *category, const QString &message, qint64 times = 1);
    // The same, keyed by `key` whose %1, %2, ... its lines fill with
    // `values` (of the latest time).
    void report(QtMsgType type, const char *category, const QString &key, const QStringList &values,
                qint64 times = 1);
    // A report of the lasting fault `fault` (a report as above, said at
    // the same pace while the fault is current).
    void reportOfFault(FaultId fault, QtMsgType type, const char *category, const QString &key,
                       const QStringList &values, qint64 times = 1);
    // The fault is over: `key` with `values` is the report that says so,
    // and the fault's counts not yet said go out just before its line
    // (whenever its pace lets it out). A later report of the fault makes
    // it current again.
    void endFault(FaultId fault, QtMsgType type, const char *category, const QString &key,
                  const QStringList &values);
    // The counts of a second that is over (called once a second, so a
    // flood's count is written soon after it ends).
    void reportDue();
    // Every count held back, at once (at the program's end): a line each
    // for the messages and reports counted with their text, beyond the
    // bound.
    void reportAll();

    // A report is said again this long after it started (then every
    // hour), and is over once it has not come for kReportQuietMs.
    static qint64 sayAgainAfterMs(int times);
    static constexpr qint64 kReportQuietMs = 60 * 1000;

    // The line that counts messages held back without their text, and the
    // end of a held-back message's line.
    static QString othersLine(qint64 count);
    static QString repeatsText(qint64 count);

private:
    struct Key {
        int type = 0;
        QByteArray category;
        QString text;
        bool operator==(const Key &other) const
        {
            return type == other.type && category == other.category && text == other.text;
        }
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.type, key.category, key.text);
        }
    };
    struct Entry {
        Key key;
        int source = 0;
        int linesThisSecond = 0;
        qint64 heldBack = 0;
    };
    using Entries = std::list<Entry>;
    // A report's run: from its first time after a quiet minute (or ever)
    // to its last.
    struct Report {
        Key key;
        int source = 0;
        // The key with the latest time's values, as its lines say it.
        QString line;
        // Times not yet said; whether the run's own line is still to come.
        qint64 unsaid = 0;
        bool startUnsaid = false;
        bool running = false;
        qint64 startedMs = 0;
        qint64 lastMs = 0;
        // The points of the falling pace passed, and the next one.
        int step = 0;
        qint64 nextMs = 0;
        // The lasting fault it is a report of, and whether that is over:
        // its count then waits for the end's line (endsFault of another).
        FaultId fault = 0;
        bool ended = false;
        FaultId endsFault = 0;
        // An end's: a line of its fault went out since its own last line,
        // so its next time is said at once.
        bool faultSaidSinceEnd = false;
    };
    using Reports = std::list<Report>;
    // A share, in thousandths of a line.
    struct Bucket {
        LineShare share;
        qint64 lineMillis = 0;
        qint64 refilledAtMs = 0;
    };
    // A source's shares, and the messages and reports of it the tables
    // hold.
    struct Source {
        Bucket lines;
        Bucket reportLines;
        int messages = 0;
        int reports = 0;
    };

    void offerMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
    int sourceOf(const char *category);
    int addSource(const QByteArray &name, LineShare share);
    bool takeLine(int source, qint64 nowMs);
    static bool take(Bucket &bucket, qint64 nowMs);
    void countReport(FaultId fault, FaultId ends, QtMsgType type, const char *category, const QString &key,
                     const QStringList &values, qint64 times);
    Reports::iterator rememberReport(Key key, int source);
    void forgetOneReport();
    void sayReports(bool withinBound, qint64 nowMs);
    bool sayReport(Report &report, bool withinBound, qint64 nowMs);
    bool sayEnd(Report &end, bool withinBound, qint64 nowMs);
    bool sayEndsOf(FaultId fault, bool withinBound, qint64 nowMs);
    bool sayFaultCounts(FaultId fault, bool ended, bool withinBound, qint64 nowMs);
    bool sayCount(Report &report, bool withinBound, qint64 nowMs);
    void startSecondIfDue(qint64 nowMs);
    void reportHeldBack(bool withinBound, qint64 nowMs);
    void write(QtMsgType type, const QMessageLogContext &context, const QString &text);
    Entries::iterator remember(Key key, int source);
    template <typename List, typename Held>
    typename List::iterator oldestOfFullest(List &table, Held held) const;
    void forgetOne();

    const MessageSink sink_;
    const LogBounds bounds_;
    QMutex mutex_;
    // The program's areas, "default" and the one the other sources share
    // beyond their bound first, then each other source as it comes, up to
    // the bound.
    std::vector<Source> sources_;
    QHash<QByteArray, int> sourceIndex_;
    int sharedSource_ = -1;
    int otherSources_ = 0;
    // Most recently seen first; the index points into it.
    Entries entries_;
    QHash<Key, Entries::iterator> index_;
    // Most recently seen first, as the messages.
    Reports reports_;
    QHash<Key, Reports::iterator> reportIndex_;
    int areas_ = 0;
    qint64 secondStartMs_ = 0;
    bool secondStarted_ = false;
    // Messages held back whose text is not kept.
    qint64 othersHeldBack_ = 0;
};

// Writes lines to a descriptor without waiting long on it: a reader that
// does not take the log (a full pipe) holds the writer `waitMs` a second
// at most in all, and once a line was lost no longer at all until one gets
// through again; the lines not written are counted and the count is
// written first when the descriptor takes lines again.
class DescriptorLineWriter {
public:
    static constexpr int kDefaultWaitMs = 100;
    explicit DescriptorLineWriter(int fd, int waitMs = kDefaultWaitMs);
    void write(const QByteArray &line);
    qint64 linesLost() const { return linesLost_; }

private:
    bool writeWhole(const QByteArray &bytes);
    int waitLeftMs();

    const int fd_;
    const int waitMs_;
    qint64 linesLost_ = 0;
    bool blocked_ = false;
    // The waits of the present second, on a clock that only moves forward
    // (the waits are real ones, whatever a test's clock says).
    QElapsedTimer second_;
    qint64 waitedMs_ = 0;
};

// The program's handler, to standard error with the default bounds.
// Installed once at the very start of a program; it stays for the life of
// the process.
void installBoundedLog();
// Something that may happen again and again, in one of the program's
// areas: said at the pace above. `text` is the same each time (no count in
// it, nor what changes with each time); `times` the times it stands for.
// Without the program's handler (a test, a tool), the reports keep the
// same pace and their lines go to Qt's message output.
using LogArea = const QLoggingCategory &(*)();
void report(LogArea area, QtMsgType type, const QString &text, qint64 times = 1);
// A report whose values change with each time: `key` is the same each
// time, with %1, %2, ... where its lines put `values` (those of the latest
// time, filled in one pass: a value holding "%1" stays as it is).
void report(LogArea area, QtMsgType type, const QString &key, const QStringList &values, qint64 times = 1);
// A fault that lasts and has an end the program sees (a link's device
// gone until it is back, the controller's bring-up failing until it is in
// operation): its reports as platform::report's, and its end, a report
// before whose line every count of the fault not yet said goes out
// (LogLimiter::endFault). Any thread; one object for the fault's source.
class LastingFault {
public:
    explicit LastingFault(LogArea area);
    LastingFault(const LastingFault &) = delete;
    LastingFault &operator=(const LastingFault &) = delete;

    void report(QtMsgType type, const QString &key, const QStringList &values = {}, qint64 times = 1);
    // The fault is over, said by `key` with `values` (a report too: a
    // fault that comes and goes is counted under it).
    void end(QtMsgType type, const QString &key, const QStringList &values = {});
    LogLimiter::FaultId id() const { return id_; }

private:
    const LogArea area_;
    const LogLimiter::FaultId id_;
};
// While one lives (and `on`), the messages the thread writes to the log
// are reports of `fault`: a step retried without end (the controller's
// bring-up, every few seconds while it is unplugged) says its lines at the
// reports' falling pace, and their counts before the fault's end. Without
// the program's handler it changes nothing.
class LinesAsReports {
public:
    explicit LinesAsReports(const LastingFault &fault, bool on = true);
    ~LinesAsReports();
    LinesAsReports(const LinesAsReports &) = delete;
    LinesAsReports &operator=(const LinesAsReports &) = delete;

private:
    const LogLimiter::FaultId before_;
};

// Tests: reports go to this limiter (nullptr: to the program's, or the
// one that writes to Qt's message output); returns the one before.
LogLimiter *useLimiterForReports(LogLimiter *limiter);
// For a timer of the GUI thread, once a second, and for the program's end.
void reportDueLogCounts();
void reportAllLogCounts();

} // namespace platform
