// The PC run without a desktop: the real display program on a relocated tree,
// served by tools/xvnc-display.sh (TigerVNC's Xvnc, the display on its X
// screen), as tools/run-display.sh serves it by default. The server listens
// on 127.0.0.1 only, greets a viewer, serves a viewer that never sends
// SetPixelFormat, and with a password file asks VNC authentication alone.
#include "sample_tree.h"

#include "platform/edition.h"
#include "support/child_exit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <functional>

namespace {

// Generous: a sanitizer build takes many seconds to bring the window up.
const int kStartMs = testsupport::scaledMs(60000);
const int kReplyMs = testsupport::scaledMs(10000);

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Reads exactly `n` bytes, waiting at most kReplyMs in all.
QByteArray readExactly(QTcpSocket &socket, int n)
{
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    while (data.size() < n && timer.elapsed() < kReplyMs) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(kReplyMs - timer.elapsed())))
            break;
        data += socket.read(n - data.size());
    }
    return data;
}

// The local addresses (kernel hexadecimal, "0100007F" for 127.0.0.1) of
// the TCP sockets that listen on `port`, IPv4 and IPv6.
QStringList listeningAddresses(quint16 port)
{
    QStringList addresses;
    const QString hexPort = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            if (fields.size() > 3 && fields[3] == QLatin1String("0A") && fields[1].endsWith(QLatin1Char(':') + hexPort))
                addresses << fields[1].section(QLatin1Char(':'), 0, 0);
        }
    }
    return addresses;
}

// The display program served by the script, on a sample tree.
class ServedDisplay {
public:
    explicit ServedDisplay(const QString &passwordFile = QString())
    {
        QString error;
        ok_ = sampletree::makeSampleTree(root_.path(), &error, 1);
        if (!ok_) {
            qWarning("%s", qPrintable(error));
            return;
        }
        port_ = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DDU_ROOT"), root_.path());
        env.insert(QStringLiteral("DDU_VNC_PORT"), QString::number(port_));
        env.remove(QStringLiteral("DDU_VNC_PASSWORD_FILE"));
        if (!passwordFile.isEmpty())
            env.insert(QStringLiteral("DDU_VNC_PASSWORD_FILE"), passwordFile);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        // The script's lines on its output, the display's log on its errors.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(DDU_XVNC_SCRIPT),
                      {QStringLiteral(DDU_PROGRAM_DIR "/") + QLatin1String(edition::kProgramFile)});
    }

    ~ServedDisplay()
    {
        if (process.state() != QProcess::NotRunning)
            testsupport::stopAndCheckExit(process, kStartMs);
    }

    // The address line the script prints once the server listens.
    QString address()
    {
        const QRegularExpression line(QStringLiteral("^VNC address: (\\S+)"), QRegularExpression::MultilineOption);
        QString found;
        readUntil([&] {
            const auto match = line.match(printed_);
            found = match.hasMatch() ? match.captured(1) : QString();
            return match.hasMatch();
        });
        return found;
    }

    // Whether the display says it is up: its window can be painted on the
    // server's screen before its start-up is over, and a stop before that
    // ends it at once, as the signal's own action would.
    bool up()
    {
        return readUntil([&] { return log_.contains("Display up:"); });
    }

    // The display's log so far.
    const char *log() const { return log_.constData(); }

    // Connects a viewer and reads the greeting.
    QByteArray greet(QTcpSocket &viewer)
    {
        viewer.connectToHost(QHostAddress::LocalHost, port_);
        if (!viewer.waitForConnected(kReplyMs))
            return QByteArray();
        return readExactly(viewer, 12);
    }

    // Protocol 3.8: the security types the server offers.
    static QByteArray securityTypes(QTcpSocket &viewer)
    {
        viewer.write("RFB 003.008\n");
        const QByteArray count = readExactly(viewer, 1);
        return count.size() == 1 ? readExactly(viewer, quint8(count[0])) : QByteArray();
    }

    bool ok_ = false;
    quint16 port_ = 0;
    QProcess process;

private:
    // Reads both outputs until `done` holds or the display ends.
    bool readUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kStartMs) {
            printed_ += QString::fromLocal8Bit(process.readAllStandardOutput());
            log_ += process.readAllStandardError();
            if (done())
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(1000);
        }
        return false;
    }

    QTemporaryDir root_;
    QString printed_;
    QByteArray log_;
};

// Asks for the whole screen (no SetPixelFormat, no SetEncodings: the server's
// own format, raw rectangles) and reads the update; true when one of its
// pixels is not black, i.e. the display has painted its window there.
bool screenShowsTheDisplay(QTcpSocket &viewer, int bytesPerPixel)
{
    const char request[10] = {3, 0, 0, 0, 0, 0, 0x04, 0x00, 0x03, 0x00}; // 1024 x 768, not incremental
    viewer.write(request, sizeof request);
    const QByteArray header = readExactly(viewer, 4);
    if (header.size() != 4 || header[0] != 0) // FramebufferUpdate
        return false;
    bool painted = false;
    for (int r = qFromBigEndian<quint16>(header.constData() + 2); r > 0; --r) {
        const QByteArray rect = readExactly(viewer, 12);
        if (rect.size() != 12 || qFromBigEndian<qint32>(rect.constData() + 8) != 0) // raw only
            return false;
        const int bytes = qFromBigEndian<quint16>(rect.constData() + 4) * qFromBigEndian<quint16>(rect.constData() + 6)
                          * bytesPerPixel;
        const QByteArray pixels = readExactly(viewer, bytes);
        if (pixels.size() != bytes)
            return false;
        painted = painted || pixels.count('\0') != pixels.size();
    }
    return painted;
}

bool haveXvnc() { return !QStandardPaths::findExecutable(QStringLiteral("Xvnc")).isEmpty(); }

} // namespace

class VncDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void loopbackServerServesTheDisplay();
    void passwordFileAsksVncAuthentication();
};

void VncDisplayTest::loopbackServerServesTheDisplay()
{
    if (!haveXvnc())
        QSKIP("no Xvnc here: tools/setup.sh installs tigervnc-standalone-server");
    ServedDisplay display;
    QVERIFY(display.ok_ && display.port_ != 0);
    QVERIFY2(display.process.waitForStarted(kStartMs), qPrintable(display.process.errorString()));
    QCOMPARE(display.address(), QStringLiteral("127.0.0.1:%1").arg(display.port_));
    QCOMPARE(listeningAddresses(display.port_), QStringList{QStringLiteral("0100007F")});

    QTcpSocket viewer;
    const QByteArray greeting = display.greet(viewer);
    QVERIFY2(QRegularExpression(QStringLiteral("^RFB 003\\.00[378]\\n$")).match(QString::fromLatin1(greeting)).hasMatch(),
             greeting.constData());
    const QByteArray types = ServedDisplay::securityTypes(viewer);
    QVERIFY2(types.contains('\x01'), types.toHex().constData());

    // None, then the shared-session flag: the framebuffer is the X screen.
    viewer.write("\x01", 1);
    QCOMPARE(readExactly(viewer, 4), QByteArray(4, '\0')); // security result: OK
    viewer.write("\x01", 1);
    const QByteArray init = readExactly(viewer, 24);
    QCOMPARE(init.size(), 24);
    QCOMPARE(qFromBigEndian<quint16>(init.constData()), quint16(1024));
    QCOMPARE(qFromBigEndian<quint16>(init.constData() + 2), quint16(768));
    const int bytesPerPixel = quint8(init[4]) / 8;
    QVERIFY(bytesPerPixel > 0);
    const QByteArray name = readExactly(viewer, int(qFromBigEndian<quint32>(init.constData() + 20)));
    QVERIFY(!name.isEmpty());

    // A viewer that asks for the screen without ever sending SetPixelFormat
    // gets it in the server's own format: the display's window, once it is
    // up, and the display runs on.
    QElapsedTimer timer;
    timer.start();
    bool painted = false;
    while (!painted && timer.elapsed() < kStartMs && display.process.state() == QProcess::Running) {
        painted = screenShowsTheDisplay(viewer, bytesPerPixel);
        if (!painted)
            QTest::qWait(200);
    }
    QVERIFY2(painted, "the display never showed on the server's screen");
    viewer.abort();
    QVERIFY2(display.up(), display.log());
    QCOMPARE(display.process.state(), QProcess::Running);

    // The script stops the display in order on SIGTERM and gives its
    // status: a display that fell over once the viewer left, or a
    // sanitizer's report at its exit (a leak), fails the test.
    QCOMPARE(testsupport::stopAndCheckExit(display.process, kStartMs), QString());
    QVERIFY(listeningAddresses(display.port_).isEmpty());
}

void VncDisplayTest::passwordFileAsksVncAuthentication()
{
    if (!haveXvnc())
        QSKIP("no Xvnc here: tools/setup.sh installs tigervnc-standalone-server");
    const QString vncpasswd = QStandardPaths::findExecutable(QStringLiteral("vncpasswd"));
    if (vncpasswd.isEmpty())
        QSKIP("no vncpasswd here: tools/setup.sh installs tigervnc-tools");
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("passwd"));
    QProcess make;
    make.setStandardOutputFile(passwordFile);
    make.start(vncpasswd, {QStringLiteral("-f")});
    QVERIFY(make.waitForStarted(kReplyMs));
    make.write("display-test\n");
    make.closeWriteChannel();
    QVERIFY(make.waitForFinished(kReplyMs));
    QCOMPARE(make.exitCode(), 0);
    QVERIFY(QFile::setPermissions(passwordFile, QFile::ReadOwner | QFile::WriteOwner));

    ServedDisplay display(passwordFile);
    QVERIFY(display.ok_ && display.port_ != 0);
    QVERIFY2(display.process.waitForStarted(kStartMs), qPrintable(display.process.errorString()));
    QCOMPARE(display.address(), QStringLiteral("127.0.0.1:%1").arg(display.port_));
    QTcpSocket viewer;
    QVERIFY(!display.greet(viewer).isEmpty());
    QCOMPARE(ServedDisplay::securityTypes(viewer), QByteArray(1, '\x02')); // VNC authentication alone
    viewer.write("\x02", 1);
    QCOMPARE(readExactly(viewer, 16).size(), 16); // the challenge
}

QTEST_MAIN(VncDisplayTest)
#include "test_vnc_display.moc"
