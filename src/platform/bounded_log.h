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

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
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

    // The most lines all sources together write in `seconds` after a
    // start, their end included: every share's burst and pace, a line a
    // second counting the messages held back without their text, and at
    // the end a count line for each message the table holds and one for
    // the rest.
    qint64 mostLines(qint64 seconds) const;
};

class LogLimiter {
public:
    // Writes one whole line (ending in '\n'); called under the limiter's
    // lock, so lines from several threads never mix.
    using Sink = std::function<void(const QByteArray &line)>;

    // The program's areas (log_areas.h) and "default" have their shares
    // from the start.
    explicit LogLimiter(Sink sink, LogBounds bounds = {});
    LogLimiter(const LogLimiter &) = delete;
    LogLimiter &operator=(const LogLimiter &) = delete;

    // A message from any thread, as Qt's message handler gets it.
    void offer(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // The counts of a second that is over (called once a second, so a
    // flood's count is written soon after it ends).
    void reportDue();
    // Every count held back, at once (at the program's end): a line each
    // for the messages counted with their text, beyond the bound.
    void reportAll();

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
    // A source's share, in thousandths of a line, and the messages of it
    // the table holds.
    struct Source {
        LineShare share;
        qint64 lineMillis = 0;
        qint64 refilledAtMs = 0;
        int messages = 0;
    };

    int sourceOf(const char *category);
    int addSource(const QByteArray &name, LineShare share);
    bool takeLine(int source, qint64 nowMs);
    void startSecondIfDue(qint64 nowMs);
    void reportHeldBack(bool withinBound, qint64 nowMs);
    void write(QtMsgType type, const QMessageLogContext &context, const QString &text);
    Entries::iterator remember(Key key, int source);
    void forgetOne();

    const Sink sink_;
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
// For a timer of the GUI thread, once a second, and for the program's end.
void reportDueLogCounts();
void reportAllLogCounts();

} // namespace platform
