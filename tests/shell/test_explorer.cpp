// The random-input explorer over the started window (explorer.h), run for
// fixed seeds in both cab roles, with live vehicle data and with none.
//
// Each run is a child process of this program (its function `explore`, told
// what to run by the environment), so a crash is seen as the child's end and
// still leaves the events it logged up to it: a failure prints the seed,
// the last events, the file with all of them and the commands that replay
// the run. tools/explore.sh runs long explorations the same way.
//
//   DDU_EXPLORE_SEED=<n> DDU_EXPLORE_EVENTS=<n> DDU_EXPLORE_CAB=1|2
//   DDU_EXPLORE_BUS=live|none [DDU_EXPLORE_UNSETTLED=<percent>] <this program> explore
//   DDU_EXPLORE_REPLAY=<log file> (same cab and bus) <this program> explore

#include "explorer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// The program's own debug lines (one per touch, per page) would drown the
// events; warnings and worse still go to the test log.
QtMessageHandler previousHandler = nullptr;
void dropDebug(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, text);
}

struct Run {
    quint32 seed;
    int events;
    int cab;
    bool liveBus;
};

QString describe(const Run &run)
{
    return QStringLiteral("DDU_EXPLORE_SEED=%1 DDU_EXPLORE_EVENTS=%2 DDU_EXPLORE_CAB=%3 DDU_EXPLORE_BUS=%4")
        .arg(run.seed)
        .arg(run.events)
        .arg(run.cab)
        .arg(run.liveBus ? "live" : "none");
}

// The share of a run's events, in percent, that were of `kind`, from the
// child's "mix <kind>: <events>" and "explore: passed <events> events"
// lines; -1 when the output lacks them.
int mixPercent(const QByteArray &output, const char *kind)
{
    const QString text = QString::fromUtf8(output);
    const QRegularExpression count(QStringLiteral("\\nmix %1: (\\d+)\\n").arg(QLatin1String(kind)));
    const QRegularExpression total(QStringLiteral("\\nexplore: passed (\\d+) events"));
    const QRegularExpressionMatch events = total.match(text);
    if (!events.hasMatch() || events.captured(1).toInt() == 0)
        return -1;
    const QRegularExpressionMatch ofKind = count.match(text);
    return (ofKind.hasMatch() ? ofKind.captured(1).toInt() : 0) * 100 / events.captured(1).toInt();
}

// The page steering draws mostly clicks: keys must keep a third of a run's
// events, so the key rings stay checked, and vehicle events (requests,
// messages, clears, values) their share of a run with vehicle data.
void checkMix(const Run &run, const QByteArray &output)
{
    const int keys = mixPercent(output, "key");
    QVERIFY2(keys >= 30, qPrintable(QStringLiteral("%1: keys %2 % of the events").arg(describe(run)).arg(keys)));
    if (run.liveBus) {
        const int vehicle = mixPercent(output, "vehicle");
        QVERIFY2(vehicle >= 7,
                 qPrintable(QStringLiteral("%1: vehicle events %2 % of the events").arg(describe(run)).arg(vehicle)));
    }
}

// Runs the exploration in a child and fails with its replay when the child
// failed or died.
void runInChild(const Run &run)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DDU_EXPLORE_SEED"), QString::number(run.seed));
    env.insert(QStringLiteral("DDU_EXPLORE_EVENTS"), QString::number(run.events));
    env.insert(QStringLiteral("DDU_EXPLORE_CAB"), QString::number(run.cab));
    env.insert(QStringLiteral("DDU_EXPLORE_BUS"), run.liveBus ? QStringLiteral("live") : QStringLiteral("none"));
    env.remove(QStringLiteral("DDU_EXPLORE_REPLAY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QCoreApplication::applicationFilePath();
    child.start(program, {QStringLiteral("explore")});
    QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
    // The child's own bound is the ctest timeout; this one only keeps a
    // hung child from outliving the test, stretched as the ctest timeout is
    // in loaded and sanitizer runs.
    const int scale = qBound(1, qEnvironmentVariableIntValue("DDU_TEST_TIME_SCALE"), 100);
    const bool ended = child.waitForFinished(280000 * scale);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray output = child.readAll();
    const bool passed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                        && output.contains("explore: passed");
    if (passed) {
        checkMix(run, output);
        return;
    }

    // The whole log beside the test, the essentials here.
    const QString folder = qEnvironmentVariable("DDU_ROOT", QDir::tempPath());
    const QString logPath = QDir(folder).filePath(QStringLiteral("explore-%1-cab%2-%3.log")
                                                      .arg(run.seed)
                                                      .arg(run.cab)
                                                      .arg(run.liveBus ? "live" : "none"));
    QFile log(logPath);
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        log.write(output);
    QStringList events;
    QStringList findings;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("event "))
            events << QString::fromUtf8(line);
        else if (line.startsWith("finding:") || line.startsWith("explore:") || line.contains("Received signal"))
            findings << QString::fromUtf8(line);
    }
    const QString how = !ended ? QStringLiteral("did not end")
                        : child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                     : QStringLiteral("failed (exit %1)").arg(child.exitCode());
    qWarning().noquote() << QStringLiteral("Exploration %1, seed %2: %3").arg(describe(run)).arg(run.seed).arg(how);
    for (const QString &finding : std::as_const(findings))
        qWarning().noquote() << finding;
    qWarning().noquote() << "Last events:";
    for (const QString &event : events.mid(qMax(0, int(events.size()) - 25)))
        qWarning().noquote() << "  " << event;
    qWarning().noquote() << "All events in" << logPath;
    qWarning().noquote() << "Replay:" << describe(run) << program << "explore";
    qWarning().noquote() << "   or: DDU_EXPLORE_REPLAY=" + logPath << "DDU_EXPLORE_CAB=" + QString::number(run.cab)
                         << "DDU_EXPLORE_BUS=" + QString(run.liveBus ? "live" : "none") << program << "explore";
    QFAIL(qPrintable(QStringLiteral("exploration with seed %1 %2").arg(run.seed).arg(how)));
}

} // namespace

class TestExplorer : public QObject {
    Q_OBJECT

private slots:
    // The short runs of the suite: fixed seeds, 1500 events for each cab
    // role, with vehicle data and with none.
    void ddu1LiveBus() { runInChild({4, 1500, 1, true}); }
    void ddu1NoBus() { runInChild({6, 1500, 1, false}); }
    void ddu2LiveBus() { runInChild({4, 1500, 2, true}); }
    void ddu2NoBus() { runInChild({2, 1500, 2, false}); }

    // The explorer's own checks: each is shown a fault of its kind (an
    // event only a replay holds) and must end the run with its finding.
    void checksCatchFaults_data();
    void checksCatchFaults();
    void seededStateOpensDeepPages();

    // One exploration in this process, as the environment describes it;
    // skipped without it.
    void explore();
};

void TestExplorer::checksCatchFaults_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<int>("timeScale"); // the child's DDU_TEST_TIME_SCALE; 0: this run's
    QTest::newRow("a dimmed overlay alone") << QStringList{QStringLiteral("key Down"), QStringLiteral("inject overlay")}
                                            << QStringLiteral("the dimmed overlay Gpassword_blur is on show with no pop-up")
                                            << 0;
    // Held for twice the heartbeat's bound, the display's promise.
    const QString freeze = QStringLiteral("inject freeze %1").arg(2 * kExploreHeartbeatMs);
    const QString frozen = QStringLiteral("did not answer a heartbeat within %1 ms").arg(kExploreHeartbeatMs);
    QTest::newRow("a frozen display") << QStringList{QStringLiteral("key Down"), freeze} << frozen << 0;
    // A loaded run, whose waits on state stretch, still holds the display
    // to the promise.
    QTest::newRow("a frozen display under a stretched time scale")
        << QStringList{QStringLiteral("key Down"), freeze} << frozen << 4;
    QTest::newRow("a flooded log") << QStringList{QStringLiteral("inject log 300")} << QStringLiteral("the log floods")
                                   << 0;
    // Each event under the one-event bound, the window over its own: the
    // program's own lines (a loaded run's bus reports) may bring it over
    // an event sooner.
    QTest::newRow("a slow flood") << QStringList(21, QStringLiteral("inject log 100"))
                                  << QStringLiteral("the log floods: the last ") << 0;
}

// Runs `events` as a replay in a child explorer (cab 1, live bus; the
// time scale `timeScale` when not 0); its output.
static QString replayInChild(const QStringList &events, int timeScale = 0)
{
    // Both editions' tests may run at once: each writes its replay in a
    // folder of its own, never in a file the other is reading.
    QTemporaryDir folder;
    if (!folder.isValid())
        return QStringLiteral("no folder for the replay: ") + folder.errorString();
    QFile replay(folder.filePath(QStringLiteral("explore-replay-%1-%2.log")
                                     .arg(QLatin1String(QTest::currentTestFunction()),
                                          QLatin1String(QTest::currentDataTag()))));
    if (!replay.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("replay not written: ") + replay.errorString();
    for (int n = 0; n < events.size(); ++n)
        replay.write(QStringLiteral("event %1: %2\n").arg(n + 1).arg(events[n]).toUtf8());
    replay.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DDU_EXPLORE_REPLAY"), replay.fileName());
    env.insert(QStringLiteral("DDU_EXPLORE_CAB"), QStringLiteral("1"));
    env.insert(QStringLiteral("DDU_EXPLORE_BUS"), QStringLiteral("live"));
    env.remove(QStringLiteral("DDU_EXPLORE_SEED"));
    if (timeScale > 0)
        env.insert(QStringLiteral("DDU_TEST_TIME_SCALE"), QString::number(timeScale));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("explore")});
    if (!child.waitForStarted(30000))
        return QStringLiteral("not started: ") + child.errorString();
    const int scale = qMax(timeScale, qBound(1, qEnvironmentVariableIntValue("DDU_TEST_TIME_SCALE"), 100));
    if (!child.waitForFinished(120000 * scale))
        return QStringLiteral("not finished");
    QString output = QString::fromUtf8(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        output += QStringLiteral("\nexit: failed");
    return output;
}

void TestExplorer::checksCatchFaults()
{
    QFETCH(QStringList, events);
    QFETCH(QString, finding);
    QFETCH(int, timeScale);
    const QString output = replayInChild(events, timeScale);
    QVERIFY2(!output.contains(QLatin1String("explore: passed")), qPrintable(output.right(2000)));
    QVERIFY2(output.contains(finding), qPrintable(output.right(2000)));
    QVERIFY(output.contains(QLatin1String("exit: failed")));
}

// The explorer's tree holds what the deeper pages need: a subsystem cell
// opens its fault list, a saved slot the selected-signal display; the
// start-up cab question is named as out of reach.
void TestExplorer::seededStateOpensDeepPages()
{
    const QString output = replayInChild({QStringLiteral("click 452 722 # homesub_table"),
                                          QStringLiteral("click 295 554 # t_subsystem"),
                                          QStringLiteral("click 724 25 # maintenance"), QStringLiteral("code first"),
                                          QStringLiteral("click 908 315 # mvbvariables"),
                                          QStringLiteral("click 396 645 # mvbvar_loadfile"),
                                          QStringLiteral("click 101 385 # mvbvar_loadsave1")});
    QVERIFY2(output.contains(QLatin1String("explore: passed")), qPrintable(output.right(2000)));
    QVERIFY2(output.contains(QLatin1String("\npage 44: 1\n")), qPrintable(output.right(2000)));
    QVERIFY2(output.contains(QLatin1String("\npage 27: 1\n")), qPrintable(output.right(2000)));
    QVERIFY2(output.contains(QLatin1String("\npage 45: out of reach")), qPrintable(output.right(2000)));
}

void TestExplorer::explore()
{
    if (!qEnvironmentVariableIsSet("DDU_EXPLORE_SEED") && !qEnvironmentVariableIsSet("DDU_EXPLORE_REPLAY"))
        QSKIP("runs in a child of this program (DDU_EXPLORE_SEED or DDU_EXPLORE_REPLAY set)");
    ExploreOptions options;
    options.seed = quint32(qEnvironmentVariableIntValue("DDU_EXPLORE_SEED"));
    options.events = qMax(1, qEnvironmentVariableIntValue("DDU_EXPLORE_EVENTS"));
    options.cab = qEnvironmentVariableIntValue("DDU_EXPLORE_CAB") == 2 ? 2 : 1;
    options.liveBus = qEnvironmentVariable("DDU_EXPLORE_BUS", QStringLiteral("live")) != QLatin1String("none");
    if (qEnvironmentVariableIsSet("DDU_EXPLORE_UNSETTLED"))
        options.unsettledPercent = qBound(0, qEnvironmentVariableIntValue("DDU_EXPLORE_UNSETTLED"), 100);
    if (qEnvironmentVariableIsSet("DDU_EXPLORE_REPLAY")) {
        QFile file(qEnvironmentVariable("DDU_EXPLORE_REPLAY"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        static const QRegularExpression eventLine(QStringLiteral("^event \\d+: "));
        for (const QByteArray &line : file.readAll().split('\n'))
            if (eventLine.match(QString::fromUtf8(line)).hasMatch())
                options.replay << QString::fromUtf8(line).trimmed();
        QVERIFY2(!options.replay.isEmpty(), "the replay file holds no event lines");
    }

    previousHandler = qInstallMessageHandler(dropDebug);
    const ExploreOutcome outcome = ::explore(options, [](const QString &line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    });
    qInstallMessageHandler(previousHandler);

    const QString verdict = outcome.passed ? QStringLiteral("explore: passed %1 events").arg(outcome.events)
                                           : QStringLiteral("explore: FAILED at %1").arg(outcome.failure);
    std::fputs(qPrintable(verdict + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
    QVERIFY2(outcome.passed, qPrintable(outcome.failure));
}

QTEST_MAIN(TestExplorer)
#include "test_explorer.moc"
