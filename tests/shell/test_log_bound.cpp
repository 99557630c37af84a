// The display program's log grows at a bounded rate whatever a library
// writes to it: with every debug category of Qt's libraries switched on
// (thousands of messages in the first seconds, most of them distinct: the
// accessibility cache, the platform plugin, the style), the log holds at
// most the start's burst, then its lines a second and the counts of the
// rest, and the program keeps its start and its stop. (A picture can no
// longer make the PNG library warn at each chunk: the check hands the
// decoder only what it checked.)

#include "support/test_time.h"

#include "display_program.h"

#include "platform/bounded_log.h"
#include "sample_tree.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Messages of Qt's own categories start their line with the category.
constexpr char kQtCategory[] = "qt.";

// The log's lines of Qt's categories, and the messages they stand for (a
// count line for its count).
struct Lines {
    qint64 lines = 0;
    qint64 messages = 0;
    // Lines that count messages held back: of one message of Qt's, or of
    // messages not shown with their text.
    qint64 countLines = 0;
};

Lines qtLines(const QByteArray &log)
{
    static const QRegularExpression count(QStringLiteral(" \\((\\d+) more times?\\)$"));
    Lines found;
    static const QRegularExpression others(QStringLiteral("^Log: (\\d+) more messages? not shown"));
    for (const QByteArray &line : log.split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        if (others.match(text).hasMatch())
            ++found.countLines;
        if (!line.startsWith(kQtCategory))
            continue;
        ++found.lines;
        const QRegularExpressionMatch match = count.match(text);
        found.countLines += match.hasMatch() ? 1 : 0;
        found.messages += match.hasMatch() ? match.captured(1).toLongLong() : 1;
    }
    return found;
}

} // namespace

class LogBoundTest : public QObject {
    Q_OBJECT

private slots:
    void floodOfEveryQtLibrary()
    {
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(tree.path(), &error, 1), qPrintable(error));
        // The child takes its environment from the test's.
        qputenv("QT_LOGGING_RULES", "*.debug=true");
        const auto back = qScopeGuard([] { qunsetenv("QT_LOGGING_RULES"); });

        DisplayProgram program(tree.path());
        QElapsedTimer running;
        running.start();
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        // A count of Qt's messages the bound held back, written without
        // another message (or a log plainly unbounded: the test ends at
        // once). The program's own counts ("File Not Found (2 more
        // times)") are not the libraries'.
        const platform::LogBounds bounds;
        // Qt's categories: a share each up to the table's bound, and one
        // they share after it.
        const qint64 qtSources = bounds.maxOtherSources + 1;
        const auto qtBound = [&](qint64 seconds) {
            return qtSources * (bounds.otherShare.burstLines + seconds * bounds.otherShare.linesPerSecond);
        };
        const auto countWritten = [&] {
            const Lines qt = qtLines(program.log);
            return qt.countLines > 0 || qt.lines > 10 * qtBound(0);
        };
        QVERIFY2(program.readUntil(countWritten, displayprogram::waitBoundMs()), program.tail());
        qint64 tookMs = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &tookMs), program.tail());
        const qint64 seconds = running.elapsed() / 1000 + 1;
        program.verifyOrderlyStop(SIGTERM);

        const Lines qt = qtLines(program.log);
        qInfo("%lld lines of Qt's categories for %lld messages in %lld s", static_cast<long long>(qt.lines),
              static_cast<long long>(qt.messages), static_cast<long long>(seconds));
        // The start's burst, the lines of each second after it, and at the
        // stop one count a message remembered.
        const qint64 bound = qtBound(seconds) + bounds.maxMessages;
        QVERIFY2(qt.lines <= bound,
                 qPrintable(QStringLiteral("%1 lines of Qt's categories in %2 s, over %3").arg(qt.lines).arg(seconds).arg(bound)));
        // The bound held messages back and counted them.
        QVERIFY2(qt.countLines > 0, program.tail());
    }
};

QTEST_MAIN(LogBoundTest)
#include "test_log_bound.moc"
