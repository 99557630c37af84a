// Both serial links keep their device as the same code does it: a device
// missing at the start or gone while open (a terminal's far end closed) is
// tried again until it is back, and opened with the link's settings. The
// log says a lasting loss at once and then at its falling pace, with every
// attempt counted, on the log's own clock, and says the return once.
// A name that is there but no terminal costs the unit's storage nothing
// at each attempt, and bytes from before a loss never join those after it.

#include "input/keypad_link.h"
#include "input/serial_link_keeper.h"
#include "input/touch_link.h"
#include "platform/clock.h"
#include "support/device_link.h"
#include "support/limited_log.h"
#include "support/pseudo_terminal.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Either link, as the display makes it, and a device name of the test's
// own for it, under which a device (a terminal whose far end the test
// holds) is plugged in and out.
class Rig {
public:
    explicit Rig(const QByteArray &which)
    {
        if (which == "keypad") {
            auto keypad = std::make_unique<KeypadLink>();
            keeper = &keypad->keeper();
            KeypadLink *link = keypad.get();
            receive_ = [link] { link->receive(); };
            pending = [link] { return link->parser().pending(); };
            parse = [link] {
                QStringList codes;
                link->parser().parse([&](const char *code, int) { codes << QString::fromLatin1(code); });
                return codes;
            };
            link_ = std::move(keypad);
            label_ = "Keypad";
            speed_ = B9600;
        } else {
            auto touch = std::make_unique<TouchLink>();
            keeper = &touch->keeper();
            TouchLink *link = touch.get();
            receive_ = [link] { link->receive(); };
            pending = [link] { return link->parser().pending(); };
            parse = [link] {
                QStringList points;
                link->parser().parse([&](int x, int y) {
                    points << QStringLiteral("%1,%2").arg(x).arg(y);
                    return false;
                });
                return points;
            };
            link_ = std::move(touch);
            label_ = "Touch";
            speed_ = B115200;
        }
    }

    bool plugIn()
    {
        device_ = std::make_unique<PseudoTerminal>();
        return name_.isValid() && device_->open(&error_) && name_.pointAt(device_->slavePath());
    }
    void unplug() { device_.reset(); }
    // Another holder of the line sets it for whole lines of text, where the
    // end-of-file character reads as nothing though the line is there.
    bool setLineToWholeLines()
    {
        termios tio{};
        if (!device_ || ::tcgetattr(device_->slave(), &tio) != 0)
            return false;
        tio.c_lflag |= ICANON;
        tio.c_cc[VEOF] = 0x04;
        return ::tcsetattr(device_->slave(), TCSANOW, &tio) == 0;
    }
    // The name names something that is no device of the link's.
    bool pointAt(const QString &target) { return name_.isValid() && name_.pointAt(target); }
    bool open() { return keeper->open(name_.path()); }
    QString nameOnDisk() const { return QFileInfo(name_.path()).fileName(); }
    bool send(const QByteArray &bytes) { return device_ && device_->writeAll(bytes, testsupport::scaledMs(1000), &error_); }
    // The port's bytes go to the link's ring as the window has them go.
    void receiveAsTheWindowDoes() { QObject::connect(keeper->port(), &QSerialPort::readyRead, keeper, receive_); }
    QString error() const { return error_; }

    // The start of the link's line about its device: "Touch: <name> <what>".
    QByteArray line(const char *what) const
    {
        return label_ + ": " + QFile::encodeName(name_.path()) + " " + what;
    }

    // The device has the link's settings (its speed, 8 data bits, no
    // parity, one stop bit, no flow control), and its bytes reach the
    // link's port.
    bool inUse()
    {
        termios tio{};
        if (!keeper->isOpen() || !device_ || ::tcgetattr(device_->slave(), &tio) != 0)
            return false;
        if (::cfgetospeed(&tio) != speed_ || (tio.c_cflag & CSIZE) != CS8
            || (tio.c_cflag & (PARENB | CSTOPB | CRTSCTS)) != 0)
            return false;
        if (!device_->writeAll("ping", testsupport::scaledMs(1000), &error_))
            return false;
        QByteArray got;
        return QTest::qWaitFor(
            [&] {
                got += keeper->port()->readAll();
                return got.contains("ping");
            },
            testsupport::scaledMs(5000));
    }

    SerialLinkKeeper *keeper = nullptr;
    // The bytes in the link's ring not parsed yet; the parse's codes or
    // points ("x,y").
    std::function<int()> pending;
    std::function<QStringList()> parse;

private:
    std::unique_ptr<QObject> link_;
    std::function<void()> receive_;
    QByteArray label_;
    speed_t speed_ = 0;
    DeviceLink name_;
    std::unique_ptr<PseudoTerminal> device_;
    QString error_;
};

// The serial-port lock files made for a device name, seen as they are
// made (a file made, written and synced at each attempt would wear the
// unit's storage) in the folders a port may keep them in.
class LockFileWatch {
public:
    // Its removal too: the same event twice in a row would be told once.
    static constexpr uint32_t kEvents = IN_CREATE | IN_DELETE;

    explicit LockFileWatch(const QString &deviceName) : deviceName_(QFile::encodeName(deviceName))
    {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const QStringList folders{"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks",
                                  "/var/spool/uucp", "/tmp", "/var/tmp", QDir::tempPath()};
        for (const QString &folder : folders)
            if (fd_ >= 0 && QFileInfo(folder).isDir())
                watching_ |= ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), kEvents) >= 0;
    }
    ~LockFileWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isValid() const { return watching_; }

    // The lock files made so far (the events come as the files are made).
    int made()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_CREATE) && event->len > 0 && QByteArray(event->name).contains(deviceName_))
                    ++made_;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return made_;
    }

private:
    const QByteArray deviceName_;
    int fd_ = -1;
    bool watching_ = false;
    int made_ = 0;
};

// What the log wrote once a quiet minute has passed: every report's last
// count among it.
testsupport::Written aQuietMinuteOn(testsupport::LimitedLog &log)
{
    platform::advanceFixedNow(platform::LogLimiter::kReportQuietMs);
    log.limiter.reportDue();
    return log.written();
}

// Why the line says the link is out of use: "<link>: <dev> out of use
// (<why>); tried again ...".
QByteArray reasonIn(const QByteArray &line)
{
    const QByteArray opening = " out of use (";
    const qsizetype from = line.indexOf(opening);
    const qsizetype to = line.lastIndexOf("); tried again");
    return from < 0 || to < from ? QByteArray() : line.mid(from + opening.size(), to - from - opening.size());
}

// The reasons of the lines that say the link is out of use, in order.
QList<QByteArray> outOfUseReasons(const testsupport::Written &written)
{
    QList<QByteArray> reasons;
    for (const QByteArray &line : written.lines)
        if (line.contains(" out of use ("))
            reasons << reasonIn(line);
    return reasons;
}

// Each test runs for both links.
void addEachLink()
{
    QTest::addColumn<QByteArray>("which");
    QTest::newRow("keypad") << QByteArray("keypad");
    QTest::newRow("touch") << QByteArray("touch");
}

} // namespace

class TestSerialLinkKeeper : public QObject {
    Q_OBJECT

private slots:
    void deviceGoneForAnHourIsAFewLines_data() { addEachLink(); }
    void deviceGoneForAnHourIsAFewLines();
    void missingAtTheStartOpensWhenItComes_data() { addEachLink(); }
    void missingAtTheStartOpensWhenItComes();
    void deviceComingAndGoingIsCounted_data() { addEachLink(); }
    void deviceComingAndGoingIsCounted();
    void theLastWordsOfALossAreTrue_data();
    void theLastWordsOfALossAreTrue();
    void aMissingDeviceHasOneReason_data() { addEachLink(); }
    void aMissingDeviceHasOneReason();
    void aHangUpHasOneReasonOnBothLinks();
    void errorOfAPortInUseKeepsTheLink_data() { addEachLink(); }
    void errorOfAPortInUseKeepsTheLink();
    void nameThereButNoTerminalWritesNothingPerAttempt_data();
    void nameThereButNoTerminalWritesNothingPerAttempt();
    void halfFrameBeforeALossJoinsNothingAfterIt_data();
    void halfFrameBeforeALossJoinsNothingAfterIt();
    void aReadOfNothingOnALiveLineKeepsTheLink_data() { addEachLink(); }
    void aReadOfNothingOnALiveLineKeepsTheLink();
};

// The device goes away and stays away for an hour, tried every 2 s on the
// log's clock: one report from the loss on, said a few times with the
// count of the attempts, then "open again" once when it is back.
void TestSerialLinkKeeper::deviceGoneForAnHourIsAFewLines()
{
    QFETCH(QByteArray, which);
    Rig rig(which);
    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    testsupport::LimitedLog log;
    QVERIFY(rig.open());
    QVERIFY(log.written().lines.isEmpty());

    rig.unplug();
    QTRY_VERIFY(!rig.keeper->isOpen());
    constexpr int kAttempts = 3600 * 1000 / SerialLinkKeeper::kReopenMs;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Two seconds, the log's look once a second, then the timer's try.
        for (int second = 0; second < 2; ++second) {
            platform::advanceFixedNow(1000);
            log.limiter.reportDue();
        }
        rig.keeper->tryAgainNow();
        QVERIFY(!rig.keeper->isOpen());
    }

    // Back under its name: opened by the next attempt, with its settings.
    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    platform::advanceFixedNow(SerialLinkKeeper::kReopenMs);
    rig.keeper->tryAgainNow();
    QVERIFY(!rig.keeper->outOfUse());
    QVERIFY2(rig.inUse(), qPrintable(rig.error()));
    const testsupport::Written written = aQuietMinuteOn(log);
    const QByteArray all = written.lines.join('\n');
    const QByteArray outOfUse = "ddu.input: " + rig.line("out of use (");
    const QByteArray back = "ddu.input: " + rig.line("open again");
    // The loss, 2 s, a minute, ten minutes and an hour on, and its end.
    QVERIFY2(written.linesWith(outOfUse) >= 4 && written.linesWith(outOfUse) <= 6, all.constData());
    QVERIFY2(written.lines.first().startsWith(outOfUse + "lost, "), all.constData());
    QCOMPARE(written.timesOf(outOfUse), qint64(1 + kAttempts));
    QCOMPARE(written.linesWith(back), 1);
    QCOMPARE(written.timesOf(back), qint64(1));
    // Nothing else of the input's.
    QCOMPARE(written.linesWith("ddu.input: "), written.linesWith(outOfUse) + 1);
}

// A device not there when the link opens is the same lasting fault: the
// timer tries it until it comes, and the link then has its settings.
void TestSerialLinkKeeper::missingAtTheStartOpensWhenItComes()
{
    QFETCH(QByteArray, which);
    Rig rig(which);
    testsupport::LimitedLog log;
    QVERIFY(!rig.open());
    QVERIFY(rig.keeper->outOfUse());
    QCOMPARE(log.written().linesWith(rig.line("out of use (cannot open: ")), 1);

    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.keeper->isOpen(), 3 * SerialLinkKeeper::kReopenMs);
    QVERIFY2(rig.inUse(), qPrintable(rig.error()));
    QCOMPARE(log.written().linesWith(rig.line("open again")), 1);
}

// A loose connector: the device goes and comes back twenty times within a
// minute. Each loss and each return is counted, under one report each.
void TestSerialLinkKeeper::deviceComingAndGoingIsCounted()
{
    QFETCH(QByteArray, which);
    Rig rig(which);
    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    testsupport::LimitedLog log;
    QVERIFY(rig.open());
    constexpr int kTimes = 20;
    for (int i = 0; i < kTimes; ++i) {
        rig.unplug();
        QTRY_VERIFY(!rig.keeper->isOpen());
        QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
        platform::advanceFixedNow(SerialLinkKeeper::kReopenMs);
        log.limiter.reportDue();
        rig.keeper->tryAgainNow();
        QVERIFY(rig.keeper->isOpen());
    }
    QVERIFY2(rig.inUse(), qPrintable(rig.error()));
    const testsupport::Written written = aQuietMinuteOn(log);
    const QByteArray all = written.lines.join('\n');
    const QByteArray outOfUse = "ddu.input: " + rig.line("out of use (lost, ");
    const QByteArray back = "ddu.input: " + rig.line("open again");
    // Each: the first, its count a second on, the rest at the end.
    QVERIFY2(written.linesWith(outOfUse) <= 3, all.constData());
    QVERIFY2(written.linesWith(back) <= 3, all.constData());
    QCOMPARE(written.timesOf(outOfUse), qint64(kTimes));
    QCOMPARE(written.timesOf(back), qint64(kTimes));
}

void TestSerialLinkKeeper::theLastWordsOfALossAreTrue_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<int>("secondsBetween");
    QTest::addColumn<bool>("comesBack");
    for (const char *which : {"keypad", "touch"}) {
        // Attempts with no time between them leave their whole count to
        // the end; 2 s apart, the count since its pace's last point.
        for (const int seconds : {0, 2}) {
            QTest::addRow("%s, %ds apart, back", which, seconds) << QByteArray(which) << seconds << true;
            QTest::addRow("%s, %ds apart, still gone", which, seconds) << QByteArray(which) << seconds << false;
        }
    }
}

// The device is gone for 44 attempts, then back and used (or still gone)
// when the program stops: once a line said it is open again, no line says
// it is out of use, and every attempt is counted before that line; a loss
// still current at the stop is said with its count as the last word.
void TestSerialLinkKeeper::theLastWordsOfALossAreTrue()
{
    QFETCH(QByteArray, which);
    QFETCH(int, secondsBetween);
    QFETCH(bool, comesBack);
    Rig rig(which);
    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    testsupport::LimitedLog log;
    QVERIFY(rig.open());
    rig.unplug();
    QTRY_VERIFY(!rig.keeper->isOpen());
    constexpr int kAttempts = 44;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (int second = 0; second < secondsBetween; ++second) {
            platform::advanceFixedNow(1000);
            log.limiter.reportDue();
        }
        rig.keeper->tryAgainNow();
        QVERIFY(rig.keeper->outOfUse());
    }
    if (comesBack) {
        QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
        rig.keeper->tryAgainNow();
        QVERIFY(!rig.keeper->outOfUse());
        QVERIFY2(rig.inUse(), qPrintable(rig.error()));
    }

    // The program stops: every count left goes out.
    const testsupport::Written written = log.finish();
    const QByteArray all = written.lines.join('\n');
    const QByteArray outOfUse = "ddu.input: " + rig.line("out of use (");
    const QByteArray back = "ddu.input: " + rig.line("open again");
    QCOMPARE(written.timesOf(outOfUse), qint64(1 + kAttempts));
    qsizetype lastOutOfUse = -1;
    qsizetype firstBack = -1;
    for (qsizetype i = 0; i < written.lines.size(); ++i) {
        if (written.lines[i].startsWith(outOfUse))
            lastOutOfUse = i;
        if (written.lines[i].startsWith(back) && firstBack < 0)
            firstBack = i;
    }
    if (comesBack) {
        QCOMPARE(written.linesWith(back), 1);
        QVERIFY2(lastOutOfUse < firstBack, all.constData());
    } else {
        QCOMPARE(written.linesWith(back), 0);
        QVERIFY2(lastOutOfUse == written.lines.size() - 1, all.constData());
    }
}

// A device missing when the link opens and at each attempt after: one
// fault, said with the same reason in each of its lines.
void TestSerialLinkKeeper::aMissingDeviceHasOneReason()
{
    QFETCH(QByteArray, which);
    Rig rig(which);
    testsupport::LimitedLog log;
    QVERIFY(!rig.open());
    for (int attempt = 0; attempt < 3; ++attempt)
        rig.keeper->tryAgainNow();
    const testsupport::Written written = log.finish();
    const QList<QByteArray> reasons = outOfUseReasons(written);
    QVERIFY2(reasons.size() == 2, written.lines.join('\n').constData());
    QVERIFY2(reasons.first().startsWith("cannot open: "), reasons.first().constData());
    QCOMPARE(reasons.last(), reasons.first());
}

// The far ends of both links' terminals closed: the same cause, said with
// the same reason on both.
void TestSerialLinkKeeper::aHangUpHasOneReasonOnBothLinks()
{
    Rig keypad("keypad");
    Rig touch("touch");
    QVERIFY2(keypad.plugIn(), qPrintable(keypad.error()));
    QVERIFY2(touch.plugIn(), qPrintable(touch.error()));
    testsupport::LimitedLog log;
    QVERIFY(keypad.open());
    QVERIFY(touch.open());
    keypad.unplug();
    touch.unplug();
    QTRY_VERIFY(!keypad.keeper->isOpen() && !touch.keeper->isOpen());
    const testsupport::Written written = log.finish();
    const QList<QByteArray> reasons = outOfUseReasons(written);
    QVERIFY2(reasons.size() == 2, written.lines.join('\n').constData());
    QVERIFY2(reasons.first().startsWith("lost, "), reasons.first().constData());
    QCOMPARE(reasons.last(), reasons.first());
}

// An error of the open port that does not mean the device is gone (here
// a wait for data that timed out) leaves the link in use, and its repeats
// are one report.
void TestSerialLinkKeeper::errorOfAPortInUseKeepsTheLink()
{
    QFETCH(QByteArray, which);
    Rig rig(which);
    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    testsupport::LimitedLog log;
    QVERIFY(rig.open());
    constexpr int kTimes = 100;
    for (int i = 0; i < kTimes; ++i)
        QVERIFY(!rig.keeper->port()->waitForReadyRead(0));
    QVERIFY(!rig.keeper->outOfUse());
    QVERIFY2(rig.inUse(), qPrintable(rig.error()));
    const testsupport::Written written = aQuietMinuteOn(log);
    const QByteArray error = "ddu.input: " + rig.line("error (");
    QVERIFY2(written.linesWith(error) <= 2, written.lines.join('\n').constData());
    QCOMPARE(written.timesOf(error), qint64(kTimes));
    QCOMPARE(written.linesWith("ddu.input: "), written.linesWith(error));
}

void TestSerialLinkKeeper::nameThereButNoTerminalWritesNothingPerAttempt_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<QByteArray>("target");
    for (const char *which : {"keypad", "touch"})
        for (const char *target : {"file", "folder", "fifo", "/dev/null"})
            QTest::addRow("%s %s", which, target) << QByteArray(which) << QByteArray(target);
}

// The device's name names a file, a folder, a FIFO (whose open must not
// wait for a writer) or a device that is no terminal, as a wrong setting
// or a node left behind would: the port makes, writes and syncs its lock
// file before it finds out, so the link's first open costs one; the
// attempts after it cost none. A terminal under the name is opened again.
void TestSerialLinkKeeper::nameThereButNoTerminalWritesNothingPerAttempt()
{
    QFETCH(QByteArray, which);
    QFETCH(QByteArray, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("target"));
    if (target == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("$,04,#") == 6);
    } else if (target == "folder") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
    } else if (target == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        path = QString::fromLatin1(target);
    }
    Rig rig(which);
    QVERIFY(rig.pointAt(path));
    LockFileWatch locks(rig.nameOnDisk());
    QVERIFY(locks.isValid());

    QVERIFY(!rig.open());
    QVERIFY2(locks.made() == 1, "the watch sees no lock file of the port's");
    constexpr int kAttempts = 30;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        rig.keeper->tryAgainNow();
        QVERIFY(rig.keeper->outOfUse());
    }
    QCOMPARE(locks.made(), 1);

    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    rig.keeper->tryAgainNow();
    QVERIFY(!rig.keeper->outOfUse());
    QVERIFY2(rig.inUse(), qPrintable(rig.error()));
}

void TestSerialLinkKeeper::halfFrameBeforeALossJoinsNothingAfterIt_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<bool>("parsedBeforeTheLoss");
    for (const bool parsed : {false, true}) {
        const char *when = parsed ? "parsed before the loss" : "parsed after the return";
        // Before the loss a key's frame up to its code's first character,
        // after the return the end of another's; then a whole Return.
        QTest::addRow("keypad, %s", when) << QByteArray("keypad") << QByteArray("$,0") << QByteArray("7,#$,05,#")
                                          << QStringList{"05"} << parsed;
        // A touch's start and x, then another's y and end; then a whole
        // touch.
        QTest::addRow("touch, %s", when) << QByteArray("touch") << QByteArray::fromHex("a10100")
                                         << QByteArray::fromHex("020041" "a10010002041") << QStringList{"16,32"}
                                         << parsed;
    }
}

// A device lost in the middle of a frame and back in the middle of
// another (a connector that lets go and catches again): the bytes on both
// sides of the loss are no frame, as a key nobody pressed or a touch where
// nobody touched would be, whether the half before it was parsed by then
// (the window parses at each tick) or not.
void TestSerialLinkKeeper::halfFrameBeforeALossJoinsNothingAfterIt()
{
    QFETCH(QByteArray, which);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, delivered);
    QFETCH(bool, parsedBeforeTheLoss);
    Rig rig(which);
    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    QVERIFY(rig.open());
    rig.receiveAsTheWindowDoes();
    QVERIFY2(rig.send(before), qPrintable(rig.error()));
    QTRY_COMPARE(rig.pending(), int(before.size()));
    if (parsedBeforeTheLoss)
        QCOMPARE(rig.parse(), QStringList());
    const int kept = rig.pending();

    rig.unplug();
    QTRY_VERIFY(!rig.keeper->isOpen());
    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    rig.keeper->tryAgainNow();
    QVERIFY(rig.keeper->isOpen());
    QVERIFY2(rig.send(after), qPrintable(rig.error()));
    QTRY_COMPARE(rig.pending(), kept + int(after.size()));
    const QStringList parsed = rig.parse();
    QVERIFY2(parsed == delivered, qPrintable(parsed.join(' ')));
}

// A read that returns nothing from a line that has not hung up (another
// holder set it for whole lines, and an end-of-file character came) is no
// loss: the link stays in use, no line says its device is out of use, and
// the line gets the link's settings back, so the device's bytes reach it.
void TestSerialLinkKeeper::aReadOfNothingOnALiveLineKeepsTheLink()
{
    QFETCH(QByteArray, which);
    Rig rig(which);
    QVERIFY2(rig.plugIn(), qPrintable(rig.error()));
    testsupport::LimitedLog log;
    QVERIFY(rig.open());
    QSignalSpy errors(rig.keeper->port(), &QSerialPort::errorOccurred);
    QVERIFY(rig.setLineToWholeLines());
    QVERIFY2(rig.send("\x04"), qPrintable(rig.error()));
    // The port's read of nothing, which it reports as an error.
    QTRY_VERIFY(!errors.isEmpty());
    QVERIFY(!rig.keeper->outOfUse());
    QVERIFY2(rig.inUse(), qPrintable(rig.error()));
    const testsupport::Written written = log.finish();
    QVERIFY2(written.linesWith(" out of use") == 0, written.lines.join('\n').constData());
}

QTEST_GUILESS_MAIN(TestSerialLinkKeeper)
#include "test_serial_link_keeper.moc"
