// The log's bound: messages sent through Qt's message output to the
// handler's limiter, with a sink that keeps the lines and the fixed clock.
// However many messages come, from however many threads, the lines stay
// within the bound, and every message is either written or counted in a
// later line.
#include "support/test_time.h"

#include "platform/bounded_log.h"
#include "platform/clock.h"
#include "platform/log_areas.h"
#include "platform/regular_file.h"
#include "support/limited_log.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

using testsupport::LimitedLog;
using testsupport::readWritten;
using testsupport::Written;

namespace {

constexpr int kMillion = 1000000;

// A category of the given name, made once and kept for the test's life (a
// category keeps a pointer to its name).
const QLoggingCategory &categoryNamed(const QByteArray &name)
{
    static std::deque<QByteArray> names;
    static std::deque<std::unique_ptr<QLoggingCategory>> categories;
    for (const auto &category : categories)
        if (name == category->categoryName())
            return *category;
    names.push_back(name);
    categories.push_back(std::make_unique<QLoggingCategory>(names.back().constData()));
    return *categories.back();
}

// The sources of the flood table: each area of the program, Qt's messages
// without a category, two categories of Qt's.
QByteArrayList sourcesOfLines()
{
    return logarea::names() << "default" << "qt.gui.imageio" << "qt.qpa.input";
}

void warnIn(const QByteArray &source, const QString &text)
{
    if (source == "default")
        qWarning().noquote() << text;
    else
        qCWarning(categoryNamed(source)).noquote() << text;
}

} // namespace

class BoundedLogTest : public QObject {
    Q_OBJECT

private slots:
    // One message a million times, all at once or over seconds: a few
    // lines of it a second, and a count of the rest.
    void oneMessageAMillionTimes_data()
    {
        QTest::addColumn<int>("messagesAMillisecond");
        QTest::newRow("all in one moment") << 0;
        QTest::newRow("over 10 s") << 100;
        QTest::newRow("over 1,000 s") << 1;
    }
    void oneMessageAMillionTimes()
    {
        QFETCH(int, messagesAMillisecond);
        LimitedLog log;
        for (int i = 1; i <= kMillion; ++i) {
            qWarning("libpng warning: tRNS: invalid");
            if (messagesAMillisecond > 0 && i % messagesAMillisecond == 0)
                advanceFixedNow(1);
        }
        const qint64 seconds = messagesAMillisecond > 0 ? kMillion / messagesAMillisecond / 1000 : 0;
        const Written written = log.finish();
        QCOMPARE(written.accountedFor, qint64(kMillion));
        // A second holds a few lines of it, and one count of the rest.
        const qint64 secondsStarted = seconds + 1;
        QVERIFY2(written.lines.size() <= secondsStarted * (log.bounds.linesPerMessage + 1),
                 qPrintable(QString::number(written.lines.size())));
        QVERIFY(written.lines.size() <= log.mostLines(seconds));
        QCOMPARE(written.linesWith("libpng warning: tRNS: invalid"), written.lines.size());
        QVERIFY(written.lines.last().endsWith(" more times)"));
    }

    // A million different messages (a counter in each): the lines of all
    // together stay within the bound, and every message is counted.
    void aMillionDistinctMessages_data()
    {
        QTest::addColumn<int>("messagesAMillisecond");
        QTest::newRow("all in one moment") << 0;
        QTest::newRow("over 10 s") << 100;
    }
    void aMillionDistinctMessages()
    {
        QFETCH(int, messagesAMillisecond);
        LimitedLog log;
        for (int i = 1; i <= kMillion; ++i) {
            qWarning("byte %d out of place", i);
            // A message that keeps coming among them is counted too.
            if (i % 1000 == 0)
                qInfo("link lost");
            if (messagesAMillisecond > 0 && i % messagesAMillisecond == 0)
                advanceFixedNow(1);
        }
        const qint64 seconds = messagesAMillisecond > 0 ? kMillion / messagesAMillisecond / 1000 : 0;
        const Written written = log.finish();
        QCOMPARE(written.accountedFor, qint64(kMillion + kMillion / 1000));
        QVERIFY2(written.lines.size() <= log.mostLines(seconds), qPrintable(QString::number(written.lines.size())));
    }

    // A message holds line breaks where outside input goes into it whole
    // (a stick entry's name: a file system that allows '\n' in names, a
    // peer's text): each message is one line of the log, whatever it
    // holds, so the bound in lines holds and no message writes a line
    // that reads as another one's.
    void aMessageIsOneLineWhateverItHolds_data()
    {
        QTest::addColumn<QString>("breaks");
        QTest::newRow("line feeds") << QStringLiteral("\n");
        QTest::newRow("carriage returns and line feeds") << QStringLiteral("\r\n");
    }
    void aMessageIsOneLineWhateverItHolds()
    {
        QFETCH(QString, breaks);
        LimitedLog log;
        constexpr int kSeconds = 10;
        const QString forged = QStringLiteral("Display up: forged").append(breaks);
        for (int i = 1; i <= 1000; ++i) {
            // Each different, as names are, and cut at the bound's length.
            qWarning().noquote() << QStringLiteral("Import: left out %1 names:").arg(i) << breaks + forged.repeated(40);
            if (i % 100 == 0)
                advanceFixedNow(1000);
        }
        const Written written = log.finish();
        QVERIFY2(written.lines.size() <= log.mostLines(kSeconds),
                 qPrintable(QStringLiteral("%1 lines, the bound %2").arg(written.lines.size()).arg(log.mostLines(kSeconds))));
        for (const QByteArray &line : written.lines)
            QVERIFY2(!line.startsWith("Display up"), line.constData());
    }

    // A short message is one line too, each character that would end the
    // line or turn the text after it written as an escape.
    void aShortMessageIsOneLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << QStringLiteral("Import: a.png") << QByteArray("Import: a.png");
        QTest::newRow("line feed") << QStringLiteral("Import: a\nDisplay up: forged")
                                   << QByteArray("Import: a\\nDisplay up: forged");
        QTest::newRow("carriage return") << QStringLiteral("Import: a\rAll threads stopped")
                                         << QByteArray("Import: a\\rAll threads stopped");
        QTest::newRow("tab") << QStringLiteral("Import: a\tb") << QByteArray("Import: a\\u0009b");
        QTest::newRow("terminal escape") << QStringLiteral("Import: \x1b[2Ja") << QByteArray("Import: \\u001b[2Ja");
        QTest::newRow("delete") << QStringLiteral("Import: a\x7f") << QByteArray("Import: a\\u007f");
        QTest::newRow("line separator") << QStringLiteral("Import: a\u2028b") << QByteArray("Import: a\\u2028b");
        QTest::newRow("right-to-left override")
            << QStringLiteral("Import: \u202egnp.exe") << QByteArray("Import: \\u202egnp.exe");
        // Marks that act unseen: a name holding them reads as another.
        QTest::newRow("direction and width marks")
            << QStringLiteral("Import: a\u200eb\u061cc\u200bd") << QByteArray("Import: a\\u200eb\\u061cc\\u200bd");
        QTest::newRow("tag character beyond 16 bits")
            << (QStringLiteral("Import: a") + QString::fromUcs4(U"\U000E0041") + QStringLiteral("b"))
            << QByteArray("Import: a\\U000e0041b");
        // Joiners and a soft hyphen between characters that show are the
        // name's own text, written as they are.
        QTest::newRow("joiners inside an emoji")
            << QString::fromUtf8("Import: \xF0\x9F\x91\xA8\u200D\xF0\x9F\x91\xA9\u200D\xF0\x9F\x91\xA7.png")
            << QString::fromUtf8("Import: \xF0\x9F\x91\xA8\u200D\xF0\x9F\x91\xA9\u200D\xF0\x9F\x91\xA7.png").toUtf8();
        QTest::newRow("a non-joiner in a Persian word")
            << QString::fromUtf8("Import: \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.png")
            << QString::fromUtf8("Import: \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.png").toUtf8();
        QTest::newRow("a soft hyphen in a German compound")
            << QString::fromUtf8("Import: Donau\u00ADdampf\u00ADschiff.png")
            << QString::fromUtf8("Import: Donau\u00ADdampf\u00ADschiff.png").toUtf8();
        // Where one would hide itself (at an end, beside a space or another
        // joiner), it is written as its escape.
        QTest::newRow("joiners that stand beside no character that shows")
            << QStringLiteral("Import: \u200Da \u200Cb\u00AD\u00ADc\u200D")
            << QByteArray("Import: \\u200da \\u200cb\\u00ad\\u00adc\\u200d");
    }
    void aShortMessageIsOneLine()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, line);
        LimitedLog log;
        qCWarning(logarea::transfer).noquote() << message;
        QCOMPARE(log.finish().lines, QList<QByteArray>{"ddu.transfer: " + line});
    }

    // A count of one says so in the singular.
    void countsOfOne_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<QByteArray>("countLine");
        QTest::newRow("one more time") << 4 << QByteArray("ring full (1 more time)");
        QTest::newRow("more times") << 5 << QByteArray("ring full (2 more times)");
    }
    void countsOfOne()
    {
        QFETCH(int, messages);
        QFETCH(QByteArray, countLine);
        LimitedLog log;
        for (int i = 0; i < messages; ++i)
            qWarning("ring full");
        QCOMPARE(log.finish().lines.last(), countLine);
        QCOMPARE(LogLimiter::othersLine(1), QStringLiteral("Log: 1 more message not shown (over the log's bound)"));
        QCOMPARE(LogLimiter::othersLine(2), QStringLiteral("Log: 2 more messages not shown (over the log's bound)"));
    }

    // A library's flood in its own category (a million distinct messages
    // over 10 s) holds back none of the program's own lines, a few a
    // second, each different; both stay within their bound.
    void libraryFloodLeavesTheProgramsLines()
    {
        LimitedLog log;
        const QLoggingCategory library("qt.gui.imageio");
        constexpr int kProgramEvery = 40000; // under the area's pace
        int programLines = 0;
        for (int i = 1; i <= kMillion; ++i) {
            qCWarning(library, "chunk %d invalid", i);
            if (i % kProgramEvery == 0)
                qCInfo(logarea::recorder, "step %d of the program", ++programLines);
            if (i % 100 == 0)
                advanceFixedNow(1);
        }
        const Written written = log.finish();
        QCOMPARE(written.accountedFor, qint64(kMillion + programLines));
        QCOMPARE(written.linesWith(" of the program"), programLines);
        QVERIFY2(written.lines.size() <= log.mostLines(10), qPrintable(QString::number(written.lines.size())));
    }

    // A flood of different messages from one source, on several threads at
    // once, beside a line of every other source, each written twice and
    // then repeated: the flood takes only its own share, so every other
    // source's line is written, its repeats counted under its own text,
    // and the log as a whole stays within its bound.
    void eachSourceKeepsItsLines_data()
    {
        QTest::addColumn<QByteArrayList>("flooding");
        for (const QByteArray &source : sourcesOfLines())
            QTest::newRow(source.constData()) << QByteArrayList{source};
        // More categories than the table of sources holds.
        QByteArrayList many;
        for (int i = 0; i < 100; ++i)
            many << "lib.part" + QByteArray::number(i);
        QTest::newRow("categories beyond the table's bound") << many;
    }
    void eachSourceKeepsItsLines()
    {
        QFETCH(QByteArrayList, flooding);
        LimitedLog log;
        // Every other source has written before (as at the start).
        const QByteArrayList quiet = [&] {
            QByteArrayList list;
            for (const QByteArray &source : sourcesOfLines())
                if (!flooding.contains(source))
                    list << source;
            return list;
        }();
        for (const QByteArray &source : quiet)
            warnIn(source, QStringLiteral("first line of ") + QLatin1String(source));

        constexpr int kThreads = 4;
        constexpr int kEach = 25000;
        constexpr int kSeconds = 3;
        constexpr int kRepeats = 5;
        // Made before the threads use them.
        for (const QByteArray &source : flooding)
            (void)categoryNamed(source);
        std::atomic<int> floodWritten{0};
        std::atomic<bool> quietWritten{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    // Half of the flood before the other sources' lines,
                    // half after.
                    while (i == kEach / 2 && !quietWritten.load())
                        std::this_thread::yield();
                    warnIn(flooding[(t + i) % flooding.size()], QStringLiteral("flood %1 of thread %2").arg(i).arg(t));
                    ++floodWritten;
                }
            });
        }
        // The clock moves while they write, kSeconds in all at most, and
        // stands while the other sources write their lines five times each
        // (three are written in a second, the rest counted).
        int movedMs = 0;
        const auto moveUntil = [&](int written) {
            while (floodWritten.load() < written) {
                if (movedMs < kSeconds * 1000 / 2 * (quietWritten.load() ? 2 : 1)) {
                    advanceFixedNow(1);
                    ++movedMs;
                }
                std::this_thread::yield();
            }
        };
        moveUntil(kThreads * (kEach / 2));
        for (int i = 0; i < kRepeats; ++i)
            for (const QByteArray &source : quiet)
                warnIn(source, QStringLiteral("line of ") + QLatin1String(source));
        quietWritten = true;
        moveUntil(kThreads * kEach);
        for (std::thread &thread : threads)
            thread.join();

        const Written written = log.finish();
        QCOMPARE(written.accountedFor, qint64(kThreads) * kEach + qint64(quiet.size()) * (kRepeats + 1));
        QVERIFY2(written.lines.size() <= log.mostLines(kSeconds), qPrintable(QString::number(written.lines.size())));
        for (const QByteArray &source : quiet) {
            const QByteArray line = "line of " + source;
            // The first line, three of the repeats and their count.
            QVERIFY2(written.linesWith(line) == 1 + log.bounds.linesPerMessage + 1, line.constData());
            QVERIFY2(written.linesWith(line + " (2 more times)") == 1, line.constData());
        }
    }

    // A line of the program names its area.
    void programLinesNameTheirArea()
    {
        LimitedLog log;
        qCDebug(logarea::bus, "link up");
        qWarning("no category");
        const Written written = log.finish();
        QCOMPARE(written.lines, (QList<QByteArray>{"ddu.bus: link up", "no category"}));
    }

    // Eight threads at once, each a message of its own, one shared by all
    // and messages all different: lines stay whole, within the bound, and
    // every message is counted once.
    void manyThreadsAtOnce()
    {
        LimitedLog log;
        constexpr int kThreads = 8;
        constexpr int kEach = 125000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kEach; ++i) {
                    switch (i % 3) {
                    case 0: qWarning("thread %d: ring full", t); break;
                    case 1: qWarning("shared warning"); break;
                    default: qWarning("thread %d: value %d", t, i); break;
                    }
                    // The clock moves a second in all while they write.
                    if (t == 0 && i % (kEach / 1000) == 0)
                        advanceFixedNow(1);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        const Written written = log.finish();
        QCOMPARE(written.accountedFor, qint64(kThreads) * kEach);
        QVERIFY2(written.lines.size() <= log.mostLines(2), qPrintable(QString::number(written.lines.size())));
        static const QRegularExpression wholeLine(QStringLiteral(
            "^(thread \\d: ring full|shared warning|thread \\d: value \\d+)( \\(\\d+ more times?\\))?$|^Log: \\d+ more messages? not shown"));
        for (const QByteArray &line : written.lines)
            QVERIFY2(wholeLine.match(QString::fromLocal8Bit(line)).hasMatch(), line.constData());
    }

    // A flood's count goes out once a second is over, without another
    // message; within the second, a message held back waits for it.
    void floodCountAfterItsSecond()
    {
        LimitedLog log;
        for (int i = 0; i < 50; ++i)
            qWarning("ring full");
        log.limiter.reportDue();
        QCOMPARE(readWritten(log.output).lines.size(), log.bounds.linesPerMessage);
        advanceFixedNow(999);
        log.limiter.reportDue();
        QCOMPARE(readWritten(log.output).lines.size(), log.bounds.linesPerMessage);
        advanceFixedNow(1);
        log.limiter.reportDue();
        const Written written = readWritten(log.output);
        QCOMPARE(written.lines.last(), QByteArray("ring full (47 more times)"));
        QCOMPARE(written.accountedFor, 50);
        // A new second lets the message through again.
        qWarning("ring full");
        QCOMPARE(readWritten(log.output).lines.last(), QByteArray("ring full"));
    }

    // A report (a failure met at every pass, a press refused while a
    // transfer runs) keeps its count under its own text whatever else its
    // area writes, and the count left when it stops is written: beside a
    // flood of different lines in its area, and at the end with no flood.
    void aReportsCountIsKeptUnderItsText_data()
    {
        QTest::addColumn<bool>("flood");
        QTest::addColumn<int>("stepMs");
        QTest::newRow("beside its area's flood") << true << 100;
        QTest::newRow("left at the end") << false << 0;
    }
    void aReportsCountIsKeptUnderItsText()
    {
        QFETCH(bool, flood);
        QFETCH(int, stepMs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("DDU_Setting"));
        QVERIFY(QDir().mkpath(folder));
        LimitedLog log;
        int flooded = 0;
        const auto floodTheArea = [&] {
            for (int i = 0; flood && i < 100; ++i)
                qCWarning(logarea::files, "file %d of a flood", ++flooded);
        };
        floodTheArea();
        constexpr int kRefusals = 50;
        for (int i = 0; i < kRefusals; ++i) {
            QFile file;
            QCOMPARE(openRegularFile(file, folder, QIODevice::ReadWrite, true), OpenedFile::Refused);
            advanceFixedNow(stepMs);
            floodTheArea();
        }
        const Written written = log.finish();
        const QByteArray refusal = "ddu.files: Not opened: a folder stands at " + folder.toUtf8();
        QCOMPARE(written.timesOf(refusal), qint64(kRefusals));
        QCOMPARE(written.accountedFor, qint64(kRefusals + flooded));
        QVERIFY2(written.lines.size() <= log.mostLines(kRefusals * stepMs / 1000), qPrintable(QString::number(written.lines.size())));
    }

    // A fault that lasts (a controller unplugged: its lines every 3 s) is
    // said when it starts, then with its count a second, a minute, ten
    // minutes and an hour after, then hourly, and once more a minute after
    // it ends; a fault that comes back after a quiet minute starts again.
    void aLastingReportIsSaidAtAFallingRate_data()
    {
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<int>("forMinutes");
        QTest::addColumn<int>("mostLines");
        // The start, the next time after a second, a minute, ten, an hour,
        // the end.
        QTest::newRow("every 3 s for an hour") << 3000 << 60 << 6;
        QTest::newRow("every 3 s for ten hours") << 3000 << 600 << 6 + 9;
        QTest::newRow("ten times a second for an hour") << 100 << 60 << 6;
        // Each time after a quiet minute is a fault of its own.
        QTest::newRow("every 61 s for an hour") << 61000 << 60 << 60;
    }
    void aLastingReportIsSaidAtAFallingRate()
    {
        QFETCH(int, everyMs);
        QFETCH(int, forMinutes);
        QFETCH(int, mostLines);
        LimitedLog log;
        const qint64 times = qint64(forMinutes) * 60000 / everyMs;
        for (qint64 i = 0; i < times; ++i) {
            report(logarea::bus, QtDebugMsg, QStringLiteral("SIU:Open Port failed!"));
            // The GUI thread's look once a second.
            for (int ms = 0; ms < everyMs; ms += 1000) {
                advanceFixedNow(qMin(1000, everyMs - ms));
                log.limiter.reportDue();
            }
        }
        // Its end: said a minute after the last time, without another line.
        advanceFixedNow(LogLimiter::kReportQuietMs);
        log.limiter.reportDue();
        const Written written = log.written();
        QCOMPARE(written.accountedFor, times);
        QVERIFY2(written.lines.size() <= mostLines, written.lines.join('\n').constData());
        QVERIFY(written.lines.size() >= qMin<qint64>(times, 3));
        QCOMPARE(written.linesWith("ddu.bus: SIU:Open Port failed!"), written.lines.size());
    }

    // Reports have a share of their own in each area, beside the area's
    // lines: a flood of the area's different messages leaves a report its
    // start and its counts at their pace, and a flood of different reports
    // leaves the area its own lines.
    void reportsAndTheirAreaKeepTheirOwnShares_data()
    {
        QTest::addColumn<bool>("reportsFlood");
        QTest::newRow("the area's messages flood") << false;
        QTest::newRow("the area's reports flood") << true;
    }
    void reportsAndTheirAreaKeepTheirOwnShares()
    {
        QFETCH(bool, reportsFlood);
        LimitedLog log;
        int flooded = 0;
        // A hundred a second, far more than either share gives, for ten
        // seconds: no line of the flooded share is left at any moment.
        const auto flood = [&] {
            log.limiter.reportDue();
            for (int i = 0; i < 100; ++i, ++flooded) {
                advanceFixedNow(10);
                if (reportsFlood)
                    report(logarea::input, QtDebugMsg, QStringLiteral("report %1 of a flood").arg(flooded));
                else
                    qCDebug(logarea::input, "message %d of a flood", flooded);
            }
        };
        for (int second = 0; second < 10; ++second)
            flood();
        const QByteArray other = reportsFlood ? "ddu.input: Keypad: line of the area" : "ddu.input: Keypad: a report";
        const auto offerOther = [&] {
            if (reportsFlood)
                qCDebug(logarea::input, "Keypad: line of the area");
            else
                report(logarea::input, QtDebugMsg, QStringLiteral("Keypad: a report"));
        };
        offerOther();
        QCOMPARE(log.written().linesWith(other), 1);
        // A report's count is said a second on; the area's line comes again.
        offerOther();
        flood();
        offerOther();
        flood();
        const Written written = log.finish();
        QVERIFY2(written.linesWith(other) >= 2, written.lines.join('\n').constData());
        QCOMPARE(written.timesOf(other), qint64(3));
        QCOMPARE(written.accountedFor, qint64(flooded + 3));
    }

    // A lasting fault's times (F) and ends (E), seconds passing (s) and
    // floods of other reports that spend the area's share (x): whatever
    // the pace lets out when, no line of the fault comes after the line of
    // an end that followed it, and every time is counted. A fault current
    // at the stop keeps its count as the last word.
    void aFaultsCountGoesBeforeItsEnd_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::newRow("ended at once") << QByteArray("FFFFFE");
        QTest::newRow("ended after its pace's first point") << QByteArray("FsFFsFE");
        QTest::newRow("the end waits for the share") << QByteArray("xFFFFxEs");
        QTest::newRow("the end's line waits for the stop") << QByteArray("xFFFFxE");
        QTest::newRow("comes and goes") << QByteArray("FEFEFEFEFEFEFEFEFEFE");
        QTest::newRow("comes and goes over seconds") << QByteArray("FEsFEsFEsFEFEFEsFE");
        QTest::newRow("current again after its end") << QByteArray("FFFEFFF");
        QTest::newRow("current again after a second") << QByteArray("FFFEsFFsF");
    }
    void aFaultsCountGoesBeforeItsEnd()
    {
        QFETCH(QByteArray, sequence);
        LimitedLog log;
        LastingFault fault(logarea::input);
        const QString faultKey = QStringLiteral("Keypad: %1 out of use");
        const QString endKey = QStringLiteral("Keypad: %1 open again");
        int flooded = 0;
        for (const char step : sequence) {
            if (step == 'F') {
                fault.report(QtDebugMsg, faultKey, {QStringLiteral("/dev/keypad")});
            } else if (step == 'E') {
                fault.end(QtDebugMsg, endKey, {QStringLiteral("/dev/keypad")});
            } else if (step == 's') {
                advanceFixedNow(1000);
                log.limiter.reportDue();
            } else {
                // More than the share's burst, fewer than the table holds.
                for (int i = 0; i < 25; ++i, ++flooded)
                    report(logarea::input, QtDebugMsg, QStringLiteral("report %1 of a flood").arg(flooded));
            }
        }
        const Written written = log.finish();
        const QByteArray all = written.lines.join('\n');
        const QByteArray faultLine = "ddu.input: Keypad: /dev/keypad out of use";
        const QByteArray endLine = "ddu.input: Keypad: /dev/keypad open again";
        QCOMPARE(written.timesOf(faultLine), qint64(sequence.count('F')));
        QCOMPARE(written.timesOf(endLine), qint64(sequence.count('E')));
        QCOMPARE(written.accountedFor, qint64(sequence.count('F') + sequence.count('E') + flooded));
        qsizetype lastFault = -1;
        qsizetype lastEnd = -1;
        for (qsizetype i = 0; i < written.lines.size(); ++i) {
            if (written.lines[i].startsWith(faultLine))
                lastFault = i;
            if (written.lines[i].startsWith(endLine))
                lastEnd = i;
        }
        const bool endedLast = sequence.lastIndexOf('E') > sequence.lastIndexOf('F');
        QVERIFY2(endedLast ? lastFault < lastEnd : lastFault > lastEnd, all.constData());
        QVERIFY2(written.lines.size() <= log.mostLines(sequence.count('s')), all.constData());
    }

    // A fault that comes and goes (F, E) while time passes (w: a second,
    // t: 300 ms, each with the once-a-second call): after every step, the
    // last line about the fault says what is so whenever a line about it
    // came in that step, and an end always has its line at once when a
    // line of the fault went out since the end's last one (the bus up
    // again is never left saying it is down). Its lines stay few for all
    // its comings and goings, and every time is counted.
    void aFaultsLinesEndOnWhatIsSo_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<int>("mostLinesOfTheFault");
        QTest::newRow("up and down every 20 s for 10 minutes")
            << (QByteArray("F") + QByteArray("w").repeated(20) + "E" + QByteArray("w").repeated(20)).repeated(15)
            << 24;
        QTest::newRow("down for good after its end's pace point")
            << (QByteArray("F") + QByteArray("w").repeated(30) + "E" + QByteArray("w").repeated(5)).repeated(20)
                   + "F" + QByteArray("Fw").repeated(1800)
            << 24;
        QTest::newRow("lost and back 100 times a minute for 10 minutes")
            << QByteArray("FtEt").repeated(1000) << 24;
        QTest::newRow("lost and back once a second for an hour") << QByteArray("FtEttt").repeated(3600) << 24;
        QTest::newRow("back, lost again before the end's line") << QByteArray("FwFwEtFtEwwFtEFw") << 24;
    }
    void aFaultsLinesEndOnWhatIsSo()
    {
        QFETCH(QByteArray, sequence);
        QFETCH(int, mostLinesOfTheFault);
        LimitedLog log;
        LastingFault fault(logarea::bus);
        const QString faultKey = QStringLiteral("MVB: bring-up failed (init %1)");
        const QString endKey = QStringLiteral("MVB: controller in full operation");
        const QByteArray faultLine = "ddu.bus: MVB: bring-up failed (init -1)";
        const QByteArray endLine = "ddu.bus: MVB: controller in full operation";
        const auto linesAbout = [&](const Written &written) {
            QList<QByteArray> about;
            for (const QByteArray &line : written.lines)
                if (line.startsWith(faultLine) || line.startsWith(endLine))
                    about << line;
            return about;
        };
        bool current = false;
        qsizetype seconds = 0;
        qsizetype said = 0;
        for (qsizetype i = 0; i < sequence.size(); ++i) {
            const char step = sequence.at(i);
            if (step == 'F') {
                fault.report(QtDebugMsg, faultKey, {QStringLiteral("-1")});
                current = true;
            } else if (step == 'E') {
                fault.end(QtDebugMsg, endKey);
                current = false;
            } else {
                advanceFixedNow(step == 'w' ? 1000 : 300);
                seconds += step == 'w' ? 1 : 0;
                log.limiter.reportDue();
            }
            const QList<QByteArray> about = linesAbout(log.written());
            const bool saidNow = about.size() > said;
            said = about.size();
            const QByteArray where = "step " + QByteArray::number(i) + ": " + about.join('\n').right(600);
            if (!current)
                QVERIFY2(about.isEmpty() || about.last().startsWith(endLine), where.constData());
            else if (saidNow)
                QVERIFY2(about.last().startsWith(faultLine), where.constData());
        }
        const Written written = log.finish();
        const QList<QByteArray> about = linesAbout(written);
        const QByteArray all = about.join('\n');
        QVERIFY2(about.last().startsWith(current ? faultLine : endLine), all.constData());
        QCOMPARE(written.timesOf(faultLine), qint64(sequence.count('F')));
        QCOMPARE(written.timesOf(endLine), qint64(sequence.count('E')));
        QCOMPARE(written.accountedFor, qint64(sequence.count('F') + sequence.count('E')));
        QVERIFY2(about.size() <= mostLinesOfTheFault, all.constData());
        QVERIFY2(written.lines.size() <= log.mostLines(seconds + 1), all.constData());
    }

    // A report whose values change with each time (a touch's point, counts
    // from the bus) is one report: its key is fixed, its lines carry the
    // values of its latest time, and a run that ends says its count with
    // its own last values before the next run starts with new ones.
    void aReportsValuesGoInItsLine()
    {
        LimitedLog log;
        const QString key = QStringLiteral("x- %1 y-%2 screenid-%3");
        const auto point = [&](int x, int y) {
            report(logarea::input, QtDebugMsg, key, {QString::number(x), QString::number(y), QStringLiteral("1")});
        };
        for (int i = 0; i < 1000; ++i)
            point(i, 2 * i);
        advanceFixedNow(1000);
        log.limiter.reportDue();
        advanceFixedNow(LogLimiter::kReportQuietMs);
        point(7, 8);
        point(9, 10);
        const Written written = log.finish();
        QCOMPARE(written.lines, (QList<QByteArray>{
                                    "ddu.input: x- 0 y-0 screenid-1",
                                    "ddu.input: x- 999 y-1998 screenid-1 (999 more times)",
                                    "ddu.input: x- 7 y-8 screenid-1",
                                    "ddu.input: x- 9 y-10 screenid-1 (1 more time)",
                                }));
    }

    // The values go into the key's places in one pass, as one line: a
    // value that holds a place or a line feed stays as it is (escaped), a
    // place without a value stays, and a long value is cut at the bound.
    void aReportsValuesAreFilledInOnePass_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("line");
        QTest::newRow("each in its place") << "%2 of %1" << QStringList{"a", "b"} << "b of a";
        QTest::newRow("a value holding a place")
            << "name %1, size %2" << QStringList{"%2%1", "7"} << "name %2%1, size 7";
        QTest::newRow("a place without a value") << "%1 and %2 and 100%" << QStringList{"a"} << "a and %2 and 100%";
        QTest::newRow("a value with a line feed") << "name %1" << QStringList{"a\nb"} << "name a\\nb";
        QTest::newRow("a long value")
            << "name %1" << QStringList{QString(600, QLatin1Char('n'))}
            << QStringLiteral("name ") + QString(507, QLatin1Char('n')) + QStringLiteral(" [cut: 605 characters in all]");
    }
    void aReportsValuesAreFilledInOnePass()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, values);
        QFETCH(QString, line);
        LimitedLog log;
        report(logarea::files, QtDebugMsg, key, values);
        QCOMPARE(log.written().lines, QList<QByteArray>{"ddu.files: " + line.toUtf8()});
    }

    // When a table is full, the source that holds the most gives up its
    // least recently seen entry; what it held back joins the line of the
    // messages counted without text, and every other source keeps its
    // count under its text.
    void theFullestSourceGivesUpItsOldest_data()
    {
        QTest::addColumn<bool>("reports");
        QTest::newRow("messages") << false;
        QTest::newRow("reports") << true;
    }
    void theFullestSourceGivesUpItsOldest()
    {
        QFETCH(bool, reports);
        LogBounds bounds;
        bounds.maxMessages = 4;
        bounds.maxReports = 4;
        LimitedLog log(bounds);
        constexpr int kTimes = 5;
        const auto say = [&](LogArea area, const QString &text) {
            for (int i = 0; i < kTimes; ++i) {
                if (reports)
                    report(area, QtWarningMsg, text);
                else
                    qCWarning(area).noquote() << text;
            }
        };
        // Held back of each: all but the lines a message has in a second,
        // all but a report's first line.
        const qint64 heldBack = reports ? kTimes - 1 : kTimes - bounds.linesPerMessage;
        // The recorder's first, least recently seen of all; then three of
        // the bus's.
        say(logarea::recorder, QStringLiteral("record not written"));
        for (const char *text : {"bus one", "bus two", "bus three"})
            say(logarea::bus, QString::fromLatin1(text));
        // Two more sources: each time the table is full, the bus holds the
        // most and gives up its oldest.
        say(logarea::run, QStringLiteral("run one"));
        say(logarea::screen, QStringLiteral("screen one"));
        const Written written = log.finish();
        const QByteArray counted = " (" + QByteArray::number(heldBack) + " more times)";
        QCOMPARE(written.linesWith("record not written" + counted), 1);
        QCOMPARE(written.linesWith("bus three" + counted), 1);
        QCOMPARE(written.linesWith("bus one" + counted), 0);
        QCOMPARE(written.linesWith("bus two" + counted), 0);
        QCOMPARE(written.lines.last(), LogLimiter::othersLine(2 * heldBack).toUtf8());
        QCOMPARE(written.accountedFor, 6 * kTimes);
    }

    // A message of a megabyte is cut, saying so; the line stays short.
    void longMessageIsCut()
    {
        LimitedLog log;
        const QString huge(1 << 20, QLatin1Char('x'));
        for (int i = 0; i < 10; ++i)
            qWarning("%s", qPrintable(huge));
        const Written written = log.finish();
        QCOMPARE(written.accountedFor, 10);
        for (const QByteArray &line : written.lines) {
            QVERIFY(line.size() < 2 * log.bounds.maxMessageChars);
            QVERIFY(line.contains("[cut: 1048576 characters in all]"));
        }
        // A character of two halves is never cut in the middle.
        const QString pairs = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(log.bounds.maxMessageChars);
        qWarning("a%s", qPrintable(pairs));
        const QString last = QString::fromLocal8Bit(log.finish().lines.last());
        QVERIFY(last.contains(QLatin1String("[cut: 1025 characters in all]")));
        QVERIFY(!last.contains(QChar::ReplacementCharacter));
    }

    // Distinct messages beyond the table's room push the oldest out; what
    // one had held back is still counted.
    void forgottenMessageKeepsItsCount()
    {
        LogBounds bounds;
        bounds.maxMessages = 4;
        LimitedLog log(bounds);
        for (int i = 0; i < 10; ++i)
            qWarning("first");
        for (int i = 0; i < 2 * bounds.maxMessages; ++i)
            qWarning("other %d", i);
        const Written written = log.finish();
        QCOMPARE(written.accountedFor, 10 + 2 * bounds.maxMessages);
        QCOMPARE(written.lines.last(), QByteArray("Log: 7 more messages not shown (over the log's bound)"));
    }

    // Every source spends its share on messages of its own, then each
    // message the table holds comes again: the end writes a count line for
    // each of them beyond the shares, and the whole log still keeps to
    // its bound.
    void theEndsCountsKeepToTheBound()
    {
        LimitedLog log;
        QByteArrayList sources = logarea::names() << "default";
        for (int i = 0; i <= log.bounds.maxOtherSources; ++i)
            sources << "library.category" + QByteArray::number(i);
        qint64 offered = 0;
        for (int round = 0; round < 2; ++round)
            for (const QByteArray &source : sources) {
                const LineShare share = logarea::names().contains(source) ? log.bounds.areaShare
                                                                          : log.bounds.otherShare;
                for (int i = 0; i < share.burstLines; ++i, ++offered)
                    warnIn(source, QStringLiteral("%1 %2").arg(QLatin1String(source)).arg(i));
            }
        const Written written = log.finish();
        QCOMPARE(written.accountedFor, offered);
        QCOMPARE(written.countLines, log.bounds.maxMessages + 1);
        QVERIFY2(written.lines.size() <= log.mostLines(0),
                 qPrintable(QStringLiteral("%1 lines, the bound %2").arg(written.lines.size()).arg(log.mostLines(0))));
    }

    // A reader that takes nothing (a full pipe) holds a line for a moment
    // at most and the next ones not at all; once it reads again, the count
    // of the lines not written comes first.
    void fullPipeDoesNotHoldTheWriter_data()
    {
        QTest::addColumn<int>("beyond");
        QTest::newRow("one line beyond the pipe") << 1;
        QTest::newRow("20 lines beyond the pipe") << 20;
    }
    void fullPipeDoesNotHoldTheWriter()
    {
        QFETCH(int, beyond);
        int ends[2];
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        const auto closeBoth = qScopeGuard([&] {
            ::close(ends[0]);
            ::close(ends[1]);
        });
        const int pipeBytes = ::fcntl(ends[1], F_GETPIPE_SZ);
        QVERIFY(pipeBytes > 0);
        const QByteArray line(99, 'a');
        DescriptorLineWriter writer(ends[1]);
        // Written as long as the pipe takes them, then lost.
        const QByteArray whole = line + '\n';
        const int fit = pipeBytes / whole.size();
        for (int i = 0; i < fit + beyond; ++i)
            writer.write(whole);
        QVERIFY(writer.linesLost() >= beyond);
        const qint64 lost = writer.linesLost();
        // The reader takes everything.
        QByteArray read;
        char buffer[4096];
        QVERIFY(::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0);
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            read.append(buffer, n);
        writer.write("after\n");
        QCOMPARE(writer.linesLost(), 0);
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            read.append(buffer, n);
        const QByteArray lostLine = lost == 1 ? QByteArray("Log: 1 line not written")
                                              : "Log: " + QByteArray::number(lost) + " lines not written";
        QVERIFY(read.endsWith(lostLine + " (the log's output took none)\nafter\n"));
        // Every line in it whole.
        QCOMPARE(read.count(whole), qsizetype(fit + beyond - lost));
        // A reader gone: nothing written, no signal.
        ::close(ends[0]);
        ends[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        writer.write(whole);
        QCOMPARE(writer.linesLost(), 1);
    }
};

QTEST_GUILESS_MAIN(BoundedLogTest)
#include "test_bounded_log.moc"
