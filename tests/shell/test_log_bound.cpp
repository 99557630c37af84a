// The display program's log grows at a bounded rate whatever a library
// writes to it, and no source's flood takes another's lines: with every debug category of Qt's libraries switched on
// (thousands of messages in the first seconds, most of them distinct: the
// accessibility cache, the platform plugin, the style), the log holds at
// most the start's burst, then its lines a second and the counts of the
// rest, and the program keeps its start and its stop. (A picture can no
// longer make the PNG library warn at each chunk: the check hands the
// decoder only what it checked.)

#include "support/test_time.h"

#include "display_program.h"

#include "bus/day_log_write_order.h"
#include "bus/locodata_update_thread.h"
#include "bus/write_order_file.h"

#include "platform/bounded_log.h"
#include "platform/paths.h"
#include "platform/tree_copy.h"
#include "platform/unit_files.h"
#include "sample_tree.h"
#include "shell/access_codes.h"
#include "support/file_tree.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Both codes of the maintenance area.
constexpr char kCode[] = "1111";
constexpr int kLinks = 6000;
constexpr int kImports = 3;
// What the last import and the stop are given before the logger's next
// paced save: the import's start and look at its staging folder, and the
// stop's 2 s, with room for a loaded machine.
constexpr qint64 kStopAfterSaveMs = 6000;

// The keys from the home page to the configuration import: the maintenance
// entry of the menu row and its code (each digit from the pad's resting
// cursor, OK above it), the DDU logging page (up from the DDU display page
// the area opens on), its settings box and its code, and the import's
// button, second on that page.
QString keysToTheImport()
{
    QString code;
    for (const QChar digit : QLatin1String(kCode))
        code += QStringLiteral("down*%1 enter ").arg(digit == u'0' ? 10 : digit.digitValue());
    code += QStringLiteral("up enter ");
    return QStringLiteral("down*3 enter ") + code + QStringLiteral("ret up enter down enter ") + code
           + QStringLiteral("down");
}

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

// Whether the parameter logger's next paced save of its record comes at
// least `aheadMs` after now, in a run that began at most `runMs` ago in a
// new tree (whose running time so began at 0, later than `runMs` counts
// from). Each save is two syncs, and the stop saves the record once more
// after a save under way: a stop that lands in a paced save so waits for
// four syncs, each what the disk gives it, many times the unit's card on a
// machine whose other tests write to the same disk. No record yet (or one
// not read whole) is no answer.
bool loggerSaveAhead(qint64 runMs, qint64 aheadMs)
{
    const std::optional<DayLogWriteOrder> record =
        WriteOrderFile(platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder)).load();
    return record && locodata_update_thread::nextSaveRunningMs(0, record->savedRunningMs()) - runMs >= aheadMs;
}

} // namespace

class LogBoundTest : public QObject {
    Q_OBJECT

private slots:
    // The waits below look at moments (a thread in its pause) that pass: a
    // wait ends on the look that saw its moment, and says so.
    void aWaitEndsOnTheLookThatSawItsMoment()
    {
        DisplayProgram program(QDir::tempPath());
        int looks = 0;
        QVERIFY(program.readUntil([&] { return ++looks == 1; }, 0));
        QCOMPARE(looks, 1);
    }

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

    // A stick whose installation folder holds thousands of links, imported
    // three times while every debug category of Qt floods the log, then a
    // stop during a fourth import's copy: the log holds each import's
    // result and the stop's lines.
    void importsAndTheStopBesideFloods()
    {
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(tree.path(), &error, 1), qPrintable(error));
        platform::setRootOverride(tree.path());
        const auto rootBack = qScopeGuard([] { platform::setRootOverride(QString()); });
        QByteArray codes;
        for (const auto code : {access_codes::Code::First, access_codes::Code::Second})
            codes += access_codes::recordLine(code, access_codes::newStoredCode(QLatin1String(kCode))) + "\n";
        QVERIFY(QDir().mkpath(QFileInfo(access_codes::settingFile()).path()));
        QFile codeFile(access_codes::settingFile());
        QVERIFY(codeFile.open(QIODevice::WriteOnly) && codeFile.write(codes) == codes.size());
        codeFile.close();
        QVERIFY(testsupport::filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
        const QString img = platform::pendriveDir() + QStringLiteral("qen_new/zelk_new/img");
        QVERIFY(QDir().mkpath(img));
        for (int i = 0; i < kLinks; ++i)
            QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), img + QStringLiteral("/link%1").arg(i)));
        qputenv("QT_LOGGING_RULES", "*.debug=true");
        const auto rulesBack = qScopeGuard([] { qunsetenv("QT_LOGGING_RULES"); });

        KeypadDouble keypad;
        QVERIFY2(keypad.start(), qPrintable(keypad.error()));
        DisplayProgram program(tree.path(), {QString(), keypad.devicePath()});
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        const int keyBoundMs = displayprogram::waitBoundMs();
        QVERIFY2(program.press(keypad, keysToTheImport(), keyBoundMs), program.tail());
        const QByteArray result = "Configuration import done: ";
        for (int i = 1; i <= kImports; ++i) {
            QVERIFY2(program.press(keypad, QStringLiteral("enter"), keyBoundMs), program.tail());
            QVERIFY2(program.readUntil([&] { return program.count(result.constData()) >= i; },
                                       displayprogram::waitBoundMs()),
                     program.tail());
        }
        // One more, and the stop while its copy runs (its staging folder
        // is there), or once it is over on a machine that outran the look.
        // Both away from the syncs of the other threads, which no stop
        // cuts: the logger's next paced save well ahead (the first
        // minute's save at 15 s comes at about the time the imports end)
        // and the logger back in its wait, twice in a row (the record is
        // renamed in before the folder's sync, and a sync is no wait on a
        // condition with a deadline); the recorder in its pause.
        int loggerWaits = 0;
        int recorderPauses = 0;
        const auto settled = [&] {
            const bool waits = loggerSaveAhead(sinceStart.elapsed(), kStopAfterSaveMs)
                               && program.threadPausesNow("locodata_update");
            loggerWaits = waits ? loggerWaits + 1 : 0;
            recorderPauses = program.threadPausesNow("file_thread") ? recorderPauses + 1 : 0;
            return loggerWaits >= 2 && recorderPauses >= 2;
        };
        QVERIFY2(program.readUntil(settled, displayprogram::waitBoundMs() + locodata_update_thread::kFirstMinuteSaveMs),
                 program.tail());
        const QString staging = platform::qenHome() + QStringLiteral("img/.img.importing");
        QVERIFY(keypad.sendFrame("08"));
        QVERIFY2(program.readUntil([&] { return QFileInfo::exists(staging) || program.count(result.constData()) > kImports; },
                                   displayprogram::waitBoundMs()),
                 program.tail());
        qint64 tookMs = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &tookMs), program.tail());
        program.verifyOrderlyStop(SIGTERM);
        QVERIFY(program.count(result.constData()) >= kImports);
        QCOMPARE(program.count("Display up:"), 1);
        // Each import said once what it left out, in one line.
        const QByteArray leftOut = "left out " + QByteArray::number(kLinks) + ": ";
        const qsizetype leftOutLines = program.count(leftOut.constData());
        QVERIFY2(leftOutLines == kImports || leftOutLines == kImports + 1, program.tail());
        QVERIFY2(program.count("/link") <= (kImports + 1) * platform::treecopy::kNamesShown, program.tail());
    }
};

QTEST_MAIN(LogBoundTest)
#include "test_log_bound.moc"
