// The platform seams: relocated paths, the command runner, GPIO, the clock,
// the rate-limited log count, the cut of a file at its head and the record
// written over in place.
#include "platform/clock.h"
#include "platform/command_runner.h"
#include "platform/durable_file.h"
#include "platform/edition.h"
#include "platform/gpio.h"
#include "platform/paths.h"
#include "platform/two_slot_file.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace platform;

namespace {

// What a HeldRunner's calls saw, kept apart from the runner so that a call
// can still tell it after the runner is gone.
struct HeldCalls {
    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> runnerDestroyed{false};
    std::atomic<int> endedAfterTheRunnerWent{0};
};

// A runner whose reboot waits until the test releases it (any other
// command returns at once), and which marks its own destruction: a call
// that ends after it counts itself.
class HeldRunner : public CommandRunner {
public:
    explicit HeldRunner(std::shared_ptr<HeldCalls> calls) : calls_(std::move(calls)) {}
    ~HeldRunner() override { calls_->runnerDestroyed = true; }

    CommandResult run(const QString &program, const QStringList &, int) override
    {
        // From here on only what the call holds itself: the runner may be gone.
        const std::shared_ptr<HeldCalls> calls = calls_;
        if (program == QLatin1String("reboot")) {
            calls->entered.release();
            calls->release.tryAcquire(1, testsupport::scaledMs(10000));
        }
        if (calls->runnerDestroyed)
            ++calls->endedAfterTheRunnerWent;
        CommandResult result;
        result.ok = true;
        result.exitCode = 0;
        return result;
    }
    CommandResult writeFile(const QString &, const QByteArray &) override { return {}; }

private:
    const std::shared_ptr<HeldCalls> calls_;
};

} // namespace

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(tmp.isValid());
        setRootOverride(tmp.path());
    }
    void cleanup()
    {
        setRunner(nullptr);
        setRootOverride(QString());
        clearFixedNow();
    }

    void everyPathMovesWithTheRoot()
    {
        const QList<QPair<QString, QString>> paths{
            {qenHome(), "/home/qen/"},
            {fileDir(), "/home/qen/file/"},
            {faultDir(), "/home/qen/file/fault/"},
            {masterDir(), "/home/qen/file/master/"},
            {micviewDir(), "/home/qen/file/micview/"},
            {imgDir(), "/home/qen/img/"},
            {pendriveMount(), "/home/qen/file/pendrive"},
            {pendriveDir(), "/home/qen/file/pendrive/"},
            {pointercalFile(), "/etc/pointercal"},
            {gpioDir(), "/sys/class/gpio/"},
            {pendriveDevice(), "/dev/sda1"},
            {sdCardDevice(), "/dev/mmcblk0p1"},
            {rtcDevice(), "/dev/rtc0"},
            {spiFlashDevice(), "/dev/spidev1.0"},
            {mvbSerialDevice(), "/dev/ttyO3"},
            {keypadSerialDevice(), "/dev/ttyO4"},
            {touchSerialDevice(), "/dev/ttyO5"},
        };
        for (const auto &[path, documented] : paths)
            QCOMPARE(path, tmp.path() + documented);

        setRootOverride(tmp.path() + "/"); // a trailing slash adds no "//"
        QCOMPARE(faultDir(), tmp.path() + "/home/qen/file/fault/");
        // Without a root the documented paths come back (tests run with
        // DDU_ROOT set, so it is lifted for this check only).
        const QByteArray envRoot = qgetenv("DDU_ROOT");
        qunsetenv("DDU_ROOT");
        setRootOverride(QString());
        QCOMPARE(faultDir(), QString("/home/qen/file/fault/"));
        QCOMPARE(mvbSerialDevice(), QString("/dev/ttyO3"));
        QVERIFY(!isRelocated());
        qputenv("DDU_ROOT", envRoot);
    }

    // A root named relative to the working folder (DDU_ROOT=trees/x, a
    // tool's --root trees/x) becomes the absolute folder it names then: the
    // override when it is set, DDU_ROOT at start. Paths compared later
    // (isInside takes no relative path) are absolute, and a later change of
    // the working folder moves nothing.
    void relativeRootIsMadeAbsolute()
    {
        const QString before = QDir::currentPath();
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        QVERIFY(QDir().mkpath(tmp.path() + "/work/trees/x"));
        QVERIFY(QDir::setCurrent(tmp.path() + "/work"));
        const QString named = QDir::cleanPath(tmp.path() + "/work/trees/x");

        setRootOverride("trees/x/");
        QCOMPARE(root(), named);
        QVERIFY(isInside(faultDir() + "DDS_fault2", named));

        const QByteArray envRoot = qgetenv("DDU_ROOT");
        const auto envBack = qScopeGuard([&] { qputenv("DDU_ROOT", envRoot); });
        setRootOverride(QString());
        qputenv("DDU_ROOT", "trees/x");
        makeRootAbsolute();
        QCOMPARE(qEnvironmentVariable("DDU_ROOT"), named);
        QVERIFY(QDir::setCurrent(tmp.path()));
        QCOMPARE(root(), named);
        QCOMPARE(faultDir(), named + "/home/qen/file/fault/");
    }

    void serialDevicesFollowTheirOwnSettings()
    {
        qputenv("DDU_KEYPAD_TTY", "/dev/pts/42");
        QCOMPARE(keypadSerialDevice(), QString("/dev/pts/42"));
        QCOMPARE(mvbSerialDevice(), tmp.path() + "/dev/ttyO3");
        qunsetenv("DDU_KEYPAD_TTY");
    }

    void insideChecksCleanedPaths()
    {
        QVERIFY(isInside(tmp.path() + "/a/b", tmp.path()));
        QVERIFY(!isInside(tmp.path() + "/../etc/passwd", tmp.path()));
        QVERIFY(!isInside(tmp.path() + "x/y", tmp.path()));
        QVERIFY(!isInside("relative/path", tmp.path()));
    }

    void relocatedRunnerRecordsSystemCommandsWithoutRunningThem_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("reboot") << "reboot" << QStringList{};
        QTest::newRow("date") << "date" << QStringList{"-s", "2020-01-01 00:00:00"};
        QTest::newRow("hwclock") << "hwclock" << QStringList{"-w", "-f", rtcDevice()};
        QTest::newRow("mount") << "mount" << QStringList{pendriveDevice(), pendriveMount()};
        QTest::newRow("umount") << "umount" << QStringList{pendriveMount()};
    }
    void relocatedRunnerRecordsSystemCommandsWithoutRunningThem()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        RecordingRunner sandboxed(tmp.path());
        const QDateTime before = QDateTime::currentDateTime();
        const CommandResult result = sandboxed.run(program, args);
        QVERIFY(result.ok);
        QCOMPARE(sandboxed.records(), (QList<CommandRecord>{{program, args}}));
        // The machine's clock was not set back to 2020.
        QVERIFY(QDateTime::currentDateTime() >= before);
    }

    void defaultRunnerIsSandboxedWhenRelocated()
    {
        // The default runner is chosen once, from DDU_ROOT or the override:
        // a recording runner, which runs no program but its file commands.
        const CommandResult refused = runner().run(QStringLiteral("true"), {});
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, QStringLiteral("not allowed in a relocated tree"));
    }

    // A runner taken away and destroyed (as a test does with its own) while
    // a command of another thread runs in it: replacing it waits for that
    // command, so no thread ever uses a runner that is gone.
    void replacedRunnerOutlivesTheCommandsInIt()
    {
        auto calls = std::make_shared<HeldCalls>();
        auto *held = new HeldRunner(calls);
        setRunner(held);
        std::thread command([] { runner().run(QStringLiteral("reboot"), {}); });
        QVERIFY(calls->entered.tryAcquire(1, testsupport::scaledMs(10000)));

        RecordingRunner next;
        std::atomic<bool> destroyed{false};
        std::thread replacer([&] {
            setRunner(&next);
            delete held;
            destroyed = true;
        });
        const auto end = qScopeGuard([&] {
            calls->release.release();
            for (std::thread *t : {&command, &replacer}) {
                if (t->joinable())
                    t->join();
            }
            setRunner(nullptr);
        });
        // New commands go to the runner that replaces it at once.
        QTRY_VERIFY([&] {
            runner().run(QStringLiteral("probe"), {});
            return !next.records().isEmpty();
        }());
        // The held runner is not destroyed while its command runs (a short
        // look: a replacement that does not wait destroys it at once).
        QVERIFY(!QTest::qWaitFor([&] { return destroyed.load(); }, 200));
        calls->release.release();
        command.join();
        QTRY_VERIFY(destroyed.load());
        QCOMPARE(calls->endedAfterTheRunnerWent.load(), 0);
    }

    void argumentsReachTheProgramWithoutAShell()
    {
        RecordingRunner sandboxed(tmp.path());
        // A shell would run "touch ddu-marker" in the working folder.
        const QString marker = QDir::current().filePath("ddu-marker");
        QVERIFY(!QFile::exists(marker));
        const QString target = tmp.path() + "/a; touch ddu-marker";
        QFile source(tmp.path() + "/src");
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("data");
        source.close();
        QVERIFY(sandboxed.run("cp", {source.fileName(), target}).ok);
        QVERIFY(QFile::exists(target));  // the whole argument is one file name
        QVERIFY(!QFile::exists(marker)); // nothing ran "touch"
    }

    void fileCommandsStayInsideTheTree()
    {
        RecordingRunner sandboxed(tmp.path());
        QVERIFY(!sandboxed.run("rm", {"-f", "/etc/hostname"}).ok);
        QVERIFY(!sandboxed.run("cp", {tmp.path() + "/a", tmp.path() + "/../b"}).ok);
        QVERIFY(!sandboxed.run("sh", {"-c", "true"}).ok);
        QVERIFY(!sandboxed.run("cp", {"--target-directory=/tmp", tmp.path() + "/a"}).ok);
        QDir(tmp.path()).mkpath("d");
        QVERIFY(sandboxed.run("chmod", {"755", tmp.path() + "/d"}).ok);
        QVERIFY(sandboxed.run("rm", {"-r", tmp.path() + "/d"}).ok);
        QVERIFY(!QDir(tmp.path() + "/d").exists());
    }

    void scriptedFailuresAreReportedAsFailures()
    {
        RecordingRunner recording;
        recording.scriptFailure("rm", 1);
        QVERIFY(!recording.run("rm", {"/x"}).ok);
        QVERIFY(recording.run("rm", {"/x"}).ok);
        recording.scriptFailure("write");
        QVERIFY(!recording.writeFile("/sys/x", "1").ok);
        QCOMPARE(recording.programs(), (QStringList{"rm", "rm", "write"}));
    }

    void systemRunnerReportsExitCodesAndTimeouts()
    {
        SystemRunner real;
        QVERIFY(real.run("true", {}, 5000).ok);
        const CommandResult failed = real.run("false", {}, 5000);
        QVERIFY(!failed.ok);
        QCOMPARE(failed.exitCode, 1);
        QVERIFY(!real.run("/nonexistent/program", {}, 5000).ok);
        QVERIFY(!real.run("sleep", {"5"}, 200).ok);
    }

    void systemRunnerReportsARefusedFileWrite()
    {
        // A device attribute is a regular file of its file system: a device
        // node such as /dev/full is refused at once, never written.
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full on this machine");
        SystemRunner real;
        const CommandResult refused = real.writeFile("/dev/full", "1");
        QVERIFY(!refused.ok);
        QVERIFY(!refused.error.isEmpty());
        const QString attribute = tmp.path() + "/value";
        QVERIFY(real.writeFile(attribute, "1").ok);
        QFile written(attribute);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("1"));
    }

    void gpioLineIsExportedAndDrivenThroughTheRunner()
    {
        RecordingRunner recording;
        setRunner(&recording);
        QVERIFY(gpioExportOutput(111, 1));
        const QString dir = tmp.path() + "/sys/class/gpio/";
        QCOMPARE(recording.records(), (QList<CommandRecord>{
            {"write", {dir + "export", "111"}},
            {"write", {dir + "gpio111/direction", "out"}},
            {"write", {dir + "gpio111/value", "1"}}}));
        recording.scriptFailure("write", 2);
        QVERIFY(!gpioExportOutput(111, 1));
    }

    void clockCanBeFixedAndMoved()
    {
        const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 59));
        setFixedNow(moment);
        QCOMPARE(now(), moment);
        advanceFixedNow(1000);
        QCOMPARE(now(), moment.addSecs(1));
        QVERIFY(!isClockSet(1514764799));
        QVERIFY(isClockSet(1514764800));
    }

    // A cut keeps the file from the first line start at or after its point,
    // whole; what stands at the path otherwise (nothing, a link, another
    // file put there during the cut) is left as it is, and no temporary
    // stays behind.
    void aCutKeepsWholeLinesFromItsPoint_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<QString>("at"); // "file", "missing", "link", "replaced during the cut"
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QByteArray>("left");
        const QByteArray lines = "aa\nbbb\ncc\n";
        const auto row = [&](const char *name, const QByteArray &bytes, qint64 from, const char *at,
                             HeadCut outcome, const QByteArray &left) {
            QTest::newRow(name) << bytes << from << QString(at) << int(outcome) << left;
        };
        row("from the start", lines, 0, "file", HeadCut::Cut, lines);
        row("within the first line", lines, 1, "file", HeadCut::Cut, "bbb\ncc\n");
        row("at a line's start", lines, 3, "file", HeadCut::Cut, "bbb\ncc\n");
        row("at a line's feed", lines, 6, "file", HeadCut::Cut, "cc\n");
        row("within the last line", lines, 8, "file", HeadCut::NoLineLeft, lines);
        row("past the end", lines, 40, "file", HeadCut::NoLineLeft, lines);
        row("a last line without its feed", "aa\nbb", 1, "file", HeadCut::Cut, "bb");
        row("no line feed", "aabb", 1, "file", HeadCut::NoLineLeft, "aabb");
        row("nothing there", "", 1, "missing", HeadCut::Gone, "");
        row("a link", lines, 1, "link", HeadCut::Gone, lines);
        row("replaced during the cut", lines, 1, "replaced during the cut", HeadCut::Gone, "new\n");
    }
    void aCutKeepsWholeLinesFromItsPoint()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, from);
        QFETCH(QString, at);
        QFETCH(int, outcome);
        QFETCH(QByteArray, left);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("log.txt");
        const QString target = folder.filePath("target.txt");
        const auto write = [](const QString &name, const QByteArray &content) {
            QFile f(name);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        };
        if (at == "link")
            QVERIFY(write(target, bytes) && QFile::link(target, path));
        else if (at != "missing")
            QVERIFY(write(path, bytes) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        bool replaced = false;
        const auto replace = [&] {
            if (at == "replaced during the cut" && !replaced)
                replaced = write(target, "new\n") && QFile::remove(path) && QFile::rename(target, path);
            return false;
        };
        qint64 kept = -1;
        int error = -1;
        QCOMPARE(int(cutHeadAtLine(path, from, folder.filePath("cut"), replace, &kept, &error)), outcome);
        QCOMPARE(error, 0);
        QFile f(at == "link" ? target : path);
        QCOMPARE(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), left);
        QCOMPARE(QDir(folder.path()).entryList({"cut*"}, QDir::Files | QDir::System | QDir::Hidden), QStringList());
        if (outcome == int(HeadCut::Cut)) {
            QCOMPARE(kept, qint64(left.size()));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0600)); // the old file's mode
        }
        if (at == "link")
            QVERIFY(QFileInfo(path).isSymLink());
    }

    // A record written over in place, the save cut short at any byte (a
    // power cut): the reader finds the record of the save before, and once
    // the save is whole the new one. The slot written held an older,
    // longer record, whose rest stays behind the new one. The file is made
    // once, at its full size, and stays the same file; a save after a cut
    // one leaves the record before whole again.
    void aTwoSlotSaveCutShortLeavesTheRecordBefore()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr qint64 kSlot = 256;
        const QByteArray form = "test record 1";
        const QString path = folder.filePath("record");
        const auto bytesOf = [](const QString &name) {
            QFile f(name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const auto write = [](const QString &name, const QByteArray &content) {
            QFile f(name);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
        };
        const auto recordIn = [&](const QString &name, TwoSlotFile *into = nullptr) {
            TwoSlotFile reader(name, form, kSlot);
            BoundedRead outcome = BoundedRead::Missing;
            QByteArray bytes;
            const std::optional<QByteArray> record = reader.read(&outcome, &bytes);
            if (into)
                *into = reader;
            return record.value_or("(none)");
        };
        TwoSlotFile file(path, form, kSlot);
        int error = 0;
        QVERIFY(file.save("first\n", &error));
        QCOMPARE(QFileInfo(path).size(), 2 * kSlot);
        struct stat made {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &made), 0);
        QVERIFY(file.save("an older, longer record\n", &error));
        QVERIFY(file.save("before\n", &error));
        QCOMPARE(recordIn(path), QByteArray("before\n"));
        const QByteArray before = bytesOf(path);

        // The save, whole, on a copy: what it writes into the second slot.
        const QString copy = folder.filePath("copy");
        QVERIFY(write(copy, before));
        TwoSlotFile other(copy, form, kSlot);
        QCOMPARE(recordIn(copy, &other), QByteArray("before\n"));
        QVERIFY(other.save("after\n", &error));
        const QByteArray after = bytesOf(copy);
        const qint64 written = after.indexOf("after\n", kSlot) + 6 - kSlot;
        QVERIFY(written > 6 && after.left(kSlot) == before.left(kSlot));

        for (qint64 cut = 0; cut <= written; ++cut) {
            QByteArray torn = before;
            torn.replace(kSlot, cut, after.mid(kSlot, cut));
            QVERIFY(write(path, torn));
            QCOMPARE(recordIn(path), QByteArray(cut < written ? "before\n" : "after\n"));
        }
        QByteArray torn = before;
        torn.replace(kSlot, written / 2, after.mid(kSlot, written / 2));
        QVERIFY(write(path, torn));
        TwoSlotFile again(path, form, kSlot);
        QCOMPARE(recordIn(path, &again), QByteArray("before\n"));
        QVERIFY(again.save("later\n", &error));
        QCOMPARE(recordIn(path), QByteArray("later\n"));
        QVERIFY(again.save("latest\n", &error));
        QCOMPARE(recordIn(path), QByteArray("latest\n"));
        struct stat now {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &now), 0);
        QCOMPARE(now.st_ino, made.st_ino);
        QCOMPARE(QFileInfo(path).size(), 2 * kSlot);
    }

    // A file grown past its full size by other hands, whichever slot holds
    // its newest record and under whichever number: its record is still
    // read, and the save after that read is the record the next read
    // finds, the file cut back to its full size.
    void aTwoSlotFileGrownPastItsSizeKeepsItsRecord()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr qint64 kSlot = 256;
        const QByteArray form = "test record 1";
        const QString path = folder.filePath("record");
        const auto recordIn = [&](TwoSlotFile *reader) {
            BoundedRead outcome = BoundedRead::Missing;
            QByteArray bytes;
            return reader->read(&outcome, &bytes).value_or("(none)");
        };
        for (int saves = 1; saves <= 4; ++saves) {
            QVERIFY(!QFile::exists(path) || QFile::remove(path));
            TwoSlotFile file(path, form, kSlot);
            int error = 0;
            for (int save = 1; save <= saves; ++save)
                QVERIFY(file.save("record " + QByteArray::number(save) + "\n", &error));
            QFile grown(path);
            QVERIFY(grown.open(QIODevice::Append) && grown.write(QByteArray(3 * kSlot, 'x')) == 3 * kSlot);
            grown.close();
            TwoSlotFile again(path, form, kSlot);
            const QByteArray before = recordIn(&again);
            QVERIFY(again.save("after\n", &error));
            TwoSlotFile reader(path, form, kSlot);
            QCOMPARE(recordIn(&reader), QByteArray("after\n"));
            QCOMPARE(before, "record " + QByteArray::number(saves) + "\n");
            QCOMPARE(QFileInfo(path).size(), 2 * kSlot);
        }
    }

    void editionValues()
    {
        if (edition::kVariant) {
            QCOMPARE(QString(edition::kProgramFile), QString("ZELK_DDU_58VQ"));
            QCOMPARE(edition::kMinorVersion, 29);
            QCOMPARE(QString(edition::kVersionLabel), QString("DDU (VQ)"));
        } else {
            QCOMPARE(QString(edition::kProgramFile), QString("ZELK_DDU"));
            QCOMPARE(edition::kMinorVersion, 28);
            QCOMPARE(QString(edition::kVersionPrefix), QString("test1 "));
        }
    }

private:
    QTemporaryDir tmp;
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
