// The SPI flash self-test fails cleanly, with its log lines, where the
// device node is missing or is no SPI device.

#include "mvb/spi_flash.h"

#include "platform/bounded_log.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each message the code under test logs, with surrounding whitespace trimmed, in arrival order;
// init empties it before every test.
QStringList captured;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured.append(message.trimmed());
}

// The program's log: its lines as the limiter writes them.
platform::LogLimiter *programLog = nullptr;

// Forwards each message to the limiter that programLog points at, so programLog must be set before
// this handler is installed.
void toProgramLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    programLog->offer(type, context, message);
}

} // namespace

class TestSpiFlash : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        captured.clear();
        QVERIFY(root.isValid());
        // Roots the program's paths in the temporary directory, so the device is looked up at
        // root/dev/spidev1.0 rather than the real node.
        platform::setRootOverride(root.path());
        qInstallMessageHandler(capture);
    }
    void cleanup()
    {
        // Restores Qt's default output before the root override is dropped, so no later message
        // reaches the capture list.
        qInstallMessageHandler(nullptr);
        platform::setRootOverride(QString());
    }

    void missingDeviceStopsAfterTheOpen()
    {
        spi_flash test;
        // The open failure is the last line: nothing past the open is tried or logged.
        QCOMPARE(captured.last(), QString("can't open device"));
        QVERIFY(captured.contains("SPI device: " + root.path() + "/dev/spidev1.0"));
        QVERIFY(!captured.contains("SPI Config Done..."));
    }

    void nodeThatIsNoSpiDeviceLogsEveryRefusal()
    {
        // mkpath also succeeds if the directory already exists.
        QVERIFY(QDir().mkpath(root.path() + "/dev"));
        QFile node(root.path() + "/dev/spidev1.0");
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();

        // An empty regular file opens, so each SPI ioctl is refused, and every refusal is logged
        // without stopping the test.
        spi_flash test;
        for (const char *text : {"can't set spi mode", "can't get spi mode", "can't set bits per word",
                                 "can't get bits per word", "can't set max speed hz",
                                 "can't get max speed hz", "SPI Config Done...", "SPI_IOC_MESSAGE",
                                 "Read ->"})
            QVERIFY2(captured.contains(text), text);
        QVERIFY(!captured.contains("can't open device"));
        // The file stays empty, so the test sent nothing to the node as file data.
        QCOMPARE(node.size(), 0);
    }

    // The blank lines around the test's headings are lines of the log, as
    // the test lays them out, not escapes inside one line.
    void layoutComesOutAsLines()
    {
        QVERIFY(QDir().mkpath(root.path() + "/dev"));
        QFile node(root.path() + "/dev/spidev1.0");
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        QByteArray log;
        platform::LogLimiter limiter([&log](const QByteArray &line) { log += line; });
        programLog = &limiter;
        qInstallMessageHandler(toProgramLog);
        {
            // Scoped so the object is destroyed while the limiter is still the handler.
            spi_flash test;
        }
        qInstallMessageHandler(capture);
        // Flushes whatever the limiter still holds into the log before it is checked.
        limiter.reportAll();
        QVERIFY2(!log.contains('\\'), log.constData());
        const QList<QByteArray> lines = log.split('\n');
        for (const char *line : {"ddu.bus:  ***  SPI-DEV TESTING  *** ", "ddu.bus:  SPI Config Done...", "ddu.bus:  "})
            QVERIFY2(lines.contains(line), log.constData());
    }

private:
    // One directory for the object's life, shared by every test function.
    QTemporaryDir root;
};

QTEST_GUILESS_MAIN(TestSpiFlash)
#include "test_spi_flash.moc"
