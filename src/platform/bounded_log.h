#pragma once
// The program's log grows at a bounded rate whatever writes to it. Qt and
// the libraries under it (an image reader that warns once for each chunk
// of a hostile file) write through Qt's message output, one line a call;
// the handler installed here lets each distinct message through a few
// times a second and all messages together at a bounded pace, and counts
// the rest: a message held back is reported in a line of its own
// ("<message> (N more times)"), or, once the table of distinct messages has
// no room for its text, in a line that counts such messages together.
// Every message offered is either written or counted in a later line.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <list>

namespace platform {

struct LogBounds {
    // Lines of one message (type, category and text) in a second.
    int linesPerMessage = 3;
    // Lines of all messages together, for each of the two sides (the
    // program's own messages, in the default category, and the libraries',
    // in categories of their own): a burst of this many at once (the
    // start-up's), then `linesPerSecond` a second.
    int burstLines = 100;
    int linesPerSecond = 10;
    // A longer message is cut, saying so; the text kept is its key.
    int maxMessageChars = 512;
    // Distinct messages remembered; the least recently seen goes first.
    int maxMessages = 64;
};

class LogLimiter {
public:
    // Writes one whole line (ending in '\n'); called under the limiter's
    // lock, so lines from several threads never mix.
    using Sink = std::function<void(const QByteArray &line)>;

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

    // The line that counts messages held back without their text.
    static QString othersLine(qint64 count);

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
        int linesThisSecond = 0;
        qint64 heldBack = 0;
    };
    using Entries = std::list<Entry>;

    void startSecondIfDue(qint64 nowMs);
    void refillLines(qint64 nowMs);
    bool takeLine(int bucket);
    void reportHeldBack(bool withinBound);
    void write(QtMsgType type, const QMessageLogContext &context, const QString &text);
    Entries::iterator remember(Key key);

    const Sink sink_;
    const LogBounds bounds_;
    QMutex mutex_;
    // Most recently seen first; the index points into it.
    Entries entries_;
    QHash<Key, Entries::iterator> index_;
    qint64 secondStartMs_ = 0;
    bool secondStarted_ = false;
    // Lines of the buckets (the program's, the libraries'), in thousandths
    // of a line.
    std::array<qint64, 2> lineMillis_{};
    qint64 refilledAtMs_ = 0;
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
