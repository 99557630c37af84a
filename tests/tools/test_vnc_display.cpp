// The PC run without a desktop: the real display program started on Qt's vnc
// platform on a relocated tree answers a viewer on the port it was given with
// the RFB greeting, and announces a 1024 x 768 framebuffer.
#include "sample_tree.h"

#include "platform/edition.h"
#include "support/child_exit.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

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

} // namespace

class VncDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void displayAnswersAViewer()
    {
        QTemporaryDir root;
        QString error;
        QVERIFY2(sampletree::makeSampleTree(root.path(), &error, 1), qPrintable(error));
        const quint16 port = freePort();
        QVERIFY(port != 0);

        QProcess display;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DDU_ROOT"), root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:size=1024x768:port=%1").arg(port));
        display.setProcessEnvironment(env);
        display.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        display.setStandardOutputFile(QProcess::nullDevice());
        display.start(QStringLiteral(DDU_PROGRAM_DIR "/") + QLatin1String(edition::kProgramFile), {});
        QVERIFY2(display.waitForStarted(kStartMs), qPrintable(display.errorString()));
        auto stop = qScopeGuard([&] {
            display.terminate();
            if (!display.waitForFinished(kReplyMs)) {
                display.kill();
                display.waitForFinished(kReplyMs);
            }
        });

        // The server listens once the window is up; retry until then.
        QTcpSocket viewer;
        QElapsedTimer timer;
        timer.start();
        bool connected = false;
        while (!connected && timer.elapsed() < kStartMs && display.state() == QProcess::Running) {
            viewer.connectToHost(QHostAddress::LocalHost, port);
            connected = viewer.waitForConnected(1000);
            if (!connected) {
                viewer.abort();
                QTest::qWait(200);
            }
        }
        QVERIFY2(connected, "the display never listened on its VNC port");

        const QByteArray greeting = readExactly(viewer, 12);
        QVERIFY2(QRegularExpression(QStringLiteral("^RFB 003\\.00[378]\\n$")).match(QString::fromLatin1(greeting)).hasMatch(),
                 greeting.constData());

        // Protocol 3.3: the server picks the security type (1, none), then
        // answers the shared-session flag with the framebuffer's size.
        viewer.write("RFB 003.003\n");
        const QByteArray security = readExactly(viewer, 4);
        QCOMPARE(security.size(), 4);
        QCOMPARE(qFromBigEndian<quint32>(security.constData()), 1u);
        viewer.write("\x01", 1);
        const QByteArray init = readExactly(viewer, 4);
        QCOMPARE(init.size(), 4);
        QCOMPARE(qFromBigEndian<quint16>(init.constData()), quint16(1024));
        QCOMPARE(qFromBigEndian<quint16>(init.constData() + 2), quint16(768));

        // The display stops in order on SIGTERM, and a sanitizer's report
        // at its exit (a leak) fails the test.
        stop.dismiss();
        QCOMPARE(testsupport::stopAndCheckExit(display, kStartMs), QString());
    }
};

QTEST_MAIN(VncDisplayTest)
#include "test_vnc_display.moc"
