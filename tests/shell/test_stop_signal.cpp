// The display program itself on a sample tree: SIGTERM, SIGINT and SIGHUP
// stop it as its Exit button does, every worker thread ended, within 2 s
// at any moment: after start-up without a controller, while a slow
// controller is brought up, and while the largest catalogue the program
// accepts is parsed; and with a pipe at every picture while the driver's
// Diagnosis page is on show. During the start-up a signal ends it at once
// (the default action, or the handler's before the program is up), within
// 2 s and leaving nothing half-written, its log saying why it ended.
#include "display_program.h"
#include "sample_tree.h"
#include "support/largest_catalogue.h"
#include "support/left_temporaries.h"
#include "support/mvb_emulator.h"
#include "support/scripted_vehicle.h"
#include "support/promise_time.h"

#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/unit_files.h"
#include "shell/screen_ids.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <QFileInfo>
#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kUpBoundMs = displayprogram::upBoundMs();
const int kWaitBoundMs = displayprogram::waitBoundMs();
constexpr char kParseStarts[] = "VCU message catalogue: parsing";
constexpr char kParseEnds[] = "VCU message catalogue: parsed,";
// Each reply of the slow controller leaves this late: well within the
// link's reply timeout, so the bring-up goes on, a command at a time.
constexpr int kSlowReplyMs = 300;

// Runs `act` while the program is halted (SIGSTOP, every thread stopped),
// with its log read up to that moment, and lets it go on: what `act` sends
// lands where it was halted. False when the program had ended.
template <typename Act>
bool halted(DisplayProgram &program, Act act)
{
    program.process.waitForReadyRead(0);
    program.log += program.process.readAll();
    // Not yet collected while this thread does not look: the number is still its own.
    if (program.process.state() != QProcess::Running || ::kill(program.pid(), SIGSTOP) != 0)
        return false;
    const QString stat = QStringLiteral("/proc/%1/stat").arg(program.pid());
    QDeadlineTimer bound(kWaitBoundMs);
    char state = 0;
    while (!bound.hasExpired()) {
        QFile file(stat);
        if (!file.open(QIODevice::ReadOnly))
            break;
        const QByteArray line = file.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        state = nameEnd >= 0 ? line.at(nameEnd + 2) : 0;
        if (state != 'R' && state != 'S' && state != 'D')
            break;
        ::usleep(50);
    }
    if (state != 'T') {
        ::kill(program.pid(), SIGCONT);
        return false;
    }
    // All it wrote before the halt is in the pipe.
    while (program.process.bytesAvailable() > 0 || program.process.waitForReadyRead(0))
        program.log += program.process.readAll();
    act();
    return ::kill(program.pid(), SIGCONT) == 0;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

} // namespace

class StopSignalTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        tree = std::make_unique<QTemporaryDir>();
        QVERIFY(tree->isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(tree->path(), &error), qPrintable(error));
    }

    // A power cut, or a signal before the program is up, between a
    // replacement's temporary file and its rename leaves the temporary:
    // the next start removes it, beside every file the unit keeps, and
    // nothing else.
    void leftReplacementsGoAtTheStart()
    {
        const QString root = tree->path();
        platform::setRootOverride(root);
        const auto unset = qScopeGuard([] { platform::setRootOverride(QString()); });
        QStringList planted;
        for (const platform::unitfiles::OwnName &own : platform::unitfiles::ownNames()) {
            const QString folder = own.folder();
            QVERIFY(QDir().mkpath(folder));
            // A pattern's temporaries by a name it matches: a set by its
            // first character, `*` by one letter.
            QString name = QString::fromLatin1(own.pattern);
            name.replace(QRegularExpression(QStringLiteral("\\[(.)[^\\]]*\\]")), QStringLiteral("\\1"))
                .replace(QLatin1Char('*'), QLatin1String("x"));
            QVERIFY(platform::unitfiles::matches(own.pattern, name));
            planted << folder + name + QStringLiteral(".0badc0de.tmp");
            QVERIFY(writeFile(planted.last(), "cut short"));
        }
        const QString fault = platform::faultDir();
        const QStringList kept{fault + QStringLiteral("notours.0badc0de.tmp"),
                               fault + QStringLiteral("ENG_File.0badc0de.tmp.bak"),
                               fault + QStringLiteral("ENG_File.0BADC0DE.tmp")};
        for (const QString &path : kept)
            QVERIFY(writeFile(path, "not a replacement's"));
        QVERIFY(QDir().mkpath(fault + QStringLiteral("Wheel_Dia.12345678.tmp")));

        DisplayProgram program(root);
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        qint64 took = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &took), program.tail());
        program.verifyOrderlyStop(SIGTERM);
        for (const QString &path : planted)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is still there")));
        for (const QString &path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path + QStringLiteral(" was removed")));
        QVERIFY(QFileInfo(fault + QStringLiteral("Wheel_Dia.12345678.tmp")).isDir());
    }

    void signalStopsAllThreads_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    // After start-up, with no controller.
    void signalStopsAllThreads()
    {
        QFETCH(int, signo);
        DisplayProgram program(tree->path());
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        qint64 took = 0;
        QVERIFY2(program.stoppedWithinPromise(signo, &took), program.tail());
        program.verifyOrderlyStop(signo);
    }

    // Moments of the start-up, each caught by what the program has done so
    // far: at once (the program may not have reached its first line of
    // code), as Qt loads its platform plugin (the application being made,
    // before its fonts), as the catalogue's parse begins (the window
    // begun), at the bus thread's first line (the window being built, the
    // worker threads started) and just after "Display up". Whichever way it
    // ends (at once by the signal before it is up, in order after), it ends
    // within the 2 s, says so in its log from the program's first moment on
    // (the line's time too) and leaves no file half-written: no temporary
    // of a write cut short anywhere in its tree, and the fault history,
    // which the start-up writes anew, whole.
    void signalDuringStartUp_data()
    {
        QTest::addColumn<QByteArray>("after"); // the line the signal follows; empty: none
        QTest::addColumn<QByteArray>("mapped"); // or the file the program has mapped by then
        QTest::addColumn<bool>("inOrder");     // the program is up: it must stop in order
        QTest::newRow("at once") << QByteArray() << QByteArray() << false;
        QTest::newRow("Qt loads its platform plugin") << QByteArray() << QByteArray("/platforms/libq") << false;
        QTest::newRow("catalogue parse begins") << QByteArray(kParseStarts) << QByteArray() << false;
        QTest::newRow("bus thread's first line")
            << QByteArray(displayprogram::kBusThreadLine) << QByteArray() << false;
        QTest::newRow("display up") << QByteArray(displayprogram::kUpLine) << QByteArray() << true;
    }
    void signalDuringStartUp()
    {
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, mapped);
        QFETCH(bool, inOrder);
        DisplayProgram program(tree->path());
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        if (!after.isEmpty())
            QVERIFY2(program.readUntil([&] { return program.log.contains(after); }, kUpBoundMs), program.tail());
        if (!mapped.isEmpty())
            QVERIFY2(program.pollUntil([&] { return program.hasMapped(mapped); }, kUpBoundMs), program.tail());
        const bool wasUp = program.log.contains(displayprogram::kUpLine);
        qint64 took = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &took), program.tail());
        const qint64 ranMs = sinceStart.elapsed();
        qInfo("stopped %lld ms after the signal, %s", static_cast<long long>(took),
              program.process.exitStatus() == QProcess::NormalExit ? "in order" : "at once");
        if (inOrder || wasUp) {
            program.verifyOrderlyStop(SIGTERM);
        } else if (program.process.exitStatus() == QProcess::CrashExit) {
            QCOMPARE(program.process.exitCode(), int(SIGTERM));
            // Once the program runs its own code, the log says why it
            // ended and when in the start the signal came.
            if (!after.isEmpty() || !mapped.isEmpty()) {
                const QRegularExpressionMatch line =
                    QRegularExpression(QStringLiteral("^ddu\\.run: Signal 15 received while starting, "
                                                      "(\\d+)\\.(\\d{3}) s after the start: stopped at once$"),
                                       QRegularExpression::MultilineOption)
                        .match(QString::fromUtf8(program.log));
                QVERIFY2(line.hasMatch(), program.tail());
                const qint64 signalAtMs = line.captured(1).toLongLong() * 1000 + line.captured(2).toLongLong();
                QVERIFY2(signalAtMs <= ranMs, qPrintable(QStringLiteral("the signal at %1 ms of a run of %2 ms")
                                                             .arg(signalAtMs).arg(ranMs)));
            }
        } else {
            // The signal came as the program came up.
            program.verifyOrderlyStop(SIGTERM);
        }
        // A stop at once may catch a file's replacement between its
        // temporary file and the rename: the file itself stays whole, and
        // the next start removes the temporary.
        const QStringList left = testsupport::leftTemporaries(tree->path());
        if (!left.isEmpty() && program.process.exitStatus() == QProcess::CrashExit) {
            DisplayProgram next(tree->path());
            QVERIFY2(next.start(), qPrintable(next.process.errorString()));
            QVERIFY2(next.waitUp(), next.tail());
            QVERIFY2(next.stoppedWithinPromise(SIGTERM, &took), next.tail());
            next.verifyOrderlyStop(SIGTERM);
        }
        QVERIFY2(testsupport::leftTemporaries(tree->path()).isEmpty(),
                 qPrintable(left.join(QLatin1Char(' ')) + QStringLiteral(" left, ")
                            + testsupport::leftTemporaries(tree->path()).join(QLatin1Char(' '))
                            + QStringLiteral(" after the next start")));
        const QString history = tree->filePath(QStringLiteral("home/qen/file/fault/MessagesVCUB_temp.xml"));
        if (QFileInfo::exists(history)) {
            QFile file(history);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            while (!xml.atEnd())
                xml.readNext();
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        }
    }

    // A controller that answers each command late: the signal comes while
    // the bus thread is in the middle of its bring-up.
    void signalDuringControllerBringUp()
    {
        MvbEmulator emulator(MvbEmulator::Options{true, false, false});
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        MvbEmulator::FaultRule slow;
        slow.fault = MvbEmulator::Fault::Delay;
        slow.times = -1;
        slow.delayMs = kSlowReplyMs;
        emulator.addFault(slow);

        DisplayProgram program(tree->path(), {emulator.devicePath(), {}});
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        // Under way: some commands answered, the controller not yet up.
        QVERIFY(program.readUntil([&emulator] { return emulator.counters().frames >= 2; }, kWaitBoundMs));
        QVERIFY2(!program.log.contains("controller in full operation"), program.tail());
        qint64 took = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &took), program.tail());
        program.verifyOrderlyStop(SIGTERM);
        QVERIFY2(!program.log.contains("controller in full operation"), "the bring-up had ended before the stop");
        // The stop says only what happened: the bring-up it ended, once, and
        // no fault of the controller's, no failed step and no next attempt.
        // (The links of the missing keypad and touch panel may still owe
        // the count of their own lasting fault: it goes out at the stop.)
        const QByteArray afterStop = program.log.mid(program.log.indexOf("Signal 15 received: stopping"));
        QVERIFY2(afterStop.count("MVB: bring-up ended by the stop") == 1, afterStop.constData());
        QByteArray busAfterStop;
        for (const QByteArray &line : afterStop.split('\n'))
            if (line.startsWith("ddu.bus:"))
                busAfterStop += line + '\n';
        for (const char *text : {"failed", "tried again"})
            QVERIFY2(!busAfterStop.contains(text), afterStop.constData());
    }

    // A second stop signal while the program stops: noted, and the end runs
    // to its own exit status and last lines. The signal comes with the
    // first (both held while the program is halted), once the first is
    // served, or at every look from "All threads stopped" to the exit; each
    // sent while the program is halted past the line, so it lands there.
    void secondSignalDuringTheEnd_data()
    {
        QTest::addColumn<QByteArray>("after"); // the line it follows; empty: with the first
        QTest::addColumn<bool>("repeated");    // again at every look until the exit
        QTest::newRow("with the first") << QByteArray() << false;
        QTest::newRow("once the stop is served") << QByteArray("Signal 15 received: stopping") << false;
        QTest::newRow("from the threads' end to the exit") << QByteArray("All threads stopped") << true;
    }
    void secondSignalDuringTheEnd()
    {
        QFETCH(QByteArray, after);
        QFETCH(bool, repeated);
        DisplayProgram program(tree->path());
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        int sent = 0;
        if (after.isEmpty()) {
            QVERIFY(halted(program, [&] {
                QCOMPARE(::kill(program.pid(), SIGTERM), 0);
                QCOMPARE(::kill(program.pid(), SIGHUP), 0);
                ++sent;
            }));
        } else {
            QCOMPARE(::kill(program.pid(), SIGTERM), 0);
            // Looks until the program ends: each look halts it, and once the
            // line is in its log sends the signal that lands at that moment.
            while (!(sent > 0 && !repeated)) {
                const bool looked = halted(program, [&] {
                    if (program.log.contains(after)) {
                        QCOMPARE(::kill(program.pid(), SIGHUP), 0);
                        ++sent;
                    }
                });
                if (!looked)
                    break;
                ::usleep(200);
            }
        }
        QVERIFY2(program.process.waitForFinished(kWaitBoundMs), program.tail());
        program.readAllWritten();
        qInfo("%d second signals sent", sent);
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(program.log.contains("All threads stopped"), program.tail());
        // One stop, by whichever signal came first; the other is noted.
        QCOMPARE(program.count("received: stopping"), 1);
        if (sent == 0)
            return; // ended before a look found the line: nothing more to see
        // The first is said at once, and so is any after the exit's count;
        // those counted without a line of their own are said at the exit.
        const qsizetype said = program.count(" received while stopping: noted, the stop goes on");
        QVERIFY2(said >= 1, program.tail());
        // In the order they came: the stop, then what came while stopping.
        QVERIFY2(program.log.indexOf(" received while stopping") > program.log.indexOf("received: stopping"),
                 program.tail());
        const QRegularExpressionMatch more =
            QRegularExpression(QStringLiteral("^ddu\\.run: (\\d+) more stop signals? received while stopping: noted$"),
                               QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(program.log));
        const qsizetype counted = said + (more.hasMatch() ? more.captured(1).toInt() : 0);
        QVERIFY2(counted <= sent, qPrintable(QStringLiteral("%1 noted of %2 sent").arg(counted).arg(sent)));
        QVERIFY2(repeated || counted == 1, program.tail());
    }

    // The largest catalogue accepted: the signal comes while it is parsed
    // (the program is halted with a parse in flight, signalled, resumed).
    void signalDuringCatalogueParse()
    {
        const QString catalogue = tree->filePath("home/qen/file/master/MessagesVCUB.xml");
        QVERIFY(writeFile(catalogue, testsupport::largestCatalogue().document));
        DisplayProgram program(tree->path());
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        // Until a parse is caught in flight: the one at start, or one of a
        // catalogue delivered anew (the window looks at the file once a
        // second), each file a byte shorter or longer than the one before.
        for (qint64 shorter = 1;; shorter ^= 1) {
            QCOMPARE(::kill(program.pid(), SIGSTOP), 0);
            program.readAllWritten();
            if (program.count(kParseStarts) > program.count(kParseEnds))
                break;
            QCOMPARE(::kill(program.pid(), SIGCONT), 0);
            const qsizetype started = program.count(kParseStarts);
            QVERIFY(writeFile(catalogue,
                              testsupport::largestCatalogue(vcumessages::kMaxCatalogueBytes - shorter).document));
            QVERIFY2(program.readUntil([&] { return program.count(kParseStarts) > started; }, kWaitBoundMs),
                     program.tail());
        }
        qint64 took = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &took, true), program.tail());
        qInfo("stopped %lld ms after the signal; the parse %s", static_cast<long long>(took),
              program.log.contains("parse stopped") ? "was stopped" : "had ended");
        program.verifyOrderlyStop(SIGTERM);
    }

    // A pipe where one of the unit's own files should be, planted before the
    // start: the program comes up as usual and SIGTERM ends it within the
    // 2 s the program promises at any moment (no thread waits on the pipe).
    void pipeAtAnOwnFileHoldsNoStop_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("ENG_File") << "ENG_File";
        QTest::newRow("DateTimeOff") << "DateTimeOff";
        QTest::newRow("DDS_fault2") << "DDS_fault2";
    }
    void pipeAtAnOwnFileHoldsNoStop()
    {
        QFETCH(QString, file);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QString error;
        QVERIFY2(sampletree::makeSampleTree(root.path(), &error), qPrintable(error));
        const QString fault = root.path() + QStringLiteral("/home/qen/file/fault/");
        // One record in the current file, so that the start-up looks into the other.
        QFile records(fault + QStringLiteral("DDS_fault1"));
        QVERIFY(records.open(QIODevice::WriteOnly) && records.write(QByteArray(999, ' ') + '\n') == 1000);
        records.close();
        const QString pipe = fault + file;
        QFile::remove(pipe);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

        DisplayProgram program(root.path());
        const auto release = qScopeGuard([&] { program.freeFromPipes({pipe}); });
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        // The recorder has started up too: it has made the stamp files afresh.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(fault + QStringLiteral("DateTimeOff_Duplicate")).isFile(), kWaitBoundMs);
        qint64 took = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &took), program.tail());
        program.verifyOrderlyStop(SIGTERM);
    }

    // A pipe at every picture of the image folder (whose open would wait for
    // a writer that never comes). The vehicle asks for the Diagnosis page,
    // as the driver's button does: the display shows it, reports it on its
    // port, and SIGTERM still ends the program within the 2 s promised.
    void pictureAsAPipeHoldsNoStop()
    {
        QStringList pipes;
        for (const sampletree::ImageSpec &image : sampletree::imageNames()) {
            const QString path = tree->filePath(QStringLiteral("home/qen/img/") + QLatin1String(image.name));
            QFile::remove(path);
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            pipes << path;
        }
        MvbEmulator emulator(MvbEmulator::Options{true, false, false});
        QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
        ScriptedVehicle vehicle(emulator, false);
        QVERIFY(vehicle.load(QStringLiteral("0 page %1\n").arg(int(vcu_page::Diagnosis))));
        vehicle.publish();

        DisplayProgram program(tree->path(), {emulator.devicePath(), {}});
        const auto release = qScopeGuard([&] { program.freeFromPipes(pipes); });
        QVERIFY2(program.start(), qPrintable(program.process.errorString()));
        QVERIFY2(program.waitUp(), program.tail());
        // This display is DDU1 (the sample tree's saved cab): it reports the
        // page on show in word 1 of its port 3510.
        const auto reported = [&emulator] {
            const QVector<quint16> words = emulator.sourceWords(3510);
            return words.size() >= 2 ? int(words[1]) : -1;
        };
        QVERIFY2(program.readUntil(
                     [&] {
                         vehicle.step(100);
                         return reported() == int(vcu_page::Diagnosis);
                     },
                     kUpBoundMs),
                 "the display never showed the Diagnosis page");
        qint64 took = 0;
        QVERIFY2(program.stoppedWithinPromise(SIGTERM, &took), program.tail());
        program.verifyOrderlyStop(SIGTERM);
    }

private:
    std::unique_ptr<QTemporaryDir> tree; // a new one for each case and row
};

QTEST_MAIN(StopSignalTest)
#include "test_stop_signal.moc"
