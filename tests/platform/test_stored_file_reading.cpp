// The shared reading helpers for stored files: bounded small-file reads,
// XML read without recursion, and stop signals turned into an event-loop
// call.
#include "platform/small_file.h"
#include "platform/stop_signals.h"
#include "platform/xml_reading.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace platform;

namespace {

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray nested(int levels, const QByteArray &inner = "x")
{
    return QByteArray("<r>").repeated(levels) + inner + QByteArray("</r>").repeated(levels);
}

} // namespace

class StoredFileReadingTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void cleanup() { setSmallFileLimit(0); }

    void smallFilesAreReadWithinTheirLimit_data()
    {
        QTest::addColumn<int>("size"); // -1: no file
        QTest::addColumn<int>("state");
        QTest::newRow("missing") << -1 << int(SmallFile::Missing);
        QTest::newRow("empty") << 0 << int(SmallFile::Read);
        QTest::newRow("at the limit") << 100 << int(SmallFile::Read);
        QTest::newRow("one byte over") << 101 << int(SmallFile::Unreadable);
        QTest::newRow("far over") << 3 * 1024 * 1024 << int(SmallFile::Unreadable);
    }
    void smallFilesAreReadWithinTheirLimit()
    {
        QFETCH(int, size);
        QFETCH(int, state);
        setSmallFileLimit(100);
        const QString path = tmp.filePath("Loco_Number");
        QFile::remove(path);
        if (size >= 0)
            writeAll(path, QByteArray(size, '7'));
        QByteArray content = "old";
        QCOMPARE(int(readSmallFile(path, &content)), state);
        QCOMPARE(content.size(), state == int(SmallFile::Read) ? size : 0);
    }

    void aFolderIsUnreadable()
    {
        QVERIFY(QDir().mkpath(tmp.filePath("Cab_info")));
        QByteArray content;
        QCOMPARE(readSmallFile(tmp.filePath("Cab_info"), &content), SmallFile::Unreadable);
    }

    void defaultLimitComesBack()
    {
        const qint64 normal = smallFileLimit();
        setSmallFileLimit(10);
        QCOMPARE(smallFileLimit(), qint64(10));
        setSmallFileLimit(0);
        QCOMPARE(smallFileLimit(), normal);
        QCOMPARE(firstLine("$^1^@\nrest"), QByteArray("$^1^@"));
        QCOMPARE(firstLine("no feed"), QByteArray("no feed"));
    }

    // The loop gives the text that Qt's recursive reader gives, for the
    // shapes the program's files have.
    void elementTextMatchesTheRecursiveRead_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("plain") << QByteArray("<a><b>text</b></a>");
        QTest::newRow("children") << QByteArray("<a><b>one<c>two</c>three<d/></b></a>");
        QTest::newRow("entities") << QByteArray("<a><b>x &amp; y &lt;z&gt;</b></a>");
        QTest::newRow("cdata and comment") << QByteArray("<a><b><![CDATA[<raw>]]><!-- no -->end</b></a>");
        QTest::newRow("empty") << QByteArray("<a><b/></a>");
        QTest::newRow("nested within the bound") << QByteArray("<a><b>") + nested(kMaxXmlDepth - 3) + "</b></a>";
    }
    void elementTextMatchesTheRecursiveRead()
    {
        QFETCH(QByteArray, document);
        QXmlStreamReader ours(document), qts(document);
        ours.readNextStartElement();
        ours.readNextStartElement();
        qts.readNextStartElement();
        qts.readNextStartElement();
        QCOMPARE(elementText(ours), qts.readElementText(QXmlStreamReader::IncludeChildElements));
        QVERIFY(!ours.hasError());
        QVERIFY(ours.isEndElement());
        QCOMPARE(ours.name(), QStringView(u"b"));
    }

    // Tens of thousands of levels: an error, no crash, in a bounded time.
    void deepNestingIsAnErrorNotACrash()
    {
        const QByteArray deep = "<a><b>" + nested(100000) + "</b></a>";
        QXmlStreamReader text(deep);
        text.readNextStartElement();
        text.readNextStartElement();
        elementText(text);
        QVERIFY(text.hasError());

        QXmlStreamReader tokens(deep);
        int depth = 0;
        int deepest = 0;
        while (!tokens.atEnd()) {
            readNextBounded(tokens, depth);
            deepest = std::max(deepest, depth);
        }
        QVERIFY(tokens.hasError());
        QCOMPARE(deepest, kMaxXmlDepth + 1);
    }

    void stopSignalsReachTheEventLoop_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void stopSignalsReachTheEventLoop()
    {
        QFETCH(int, signo);
        int received = 0;
        {
            StopSignals stops([&received](int s) { received = s; });
            QVERIFY(stops.isInstalled());
            QCOMPARE(::raise(signo), 0); // the process lives on: the handler only notes it
            QTRY_COMPARE_WITH_TIMEOUT(received, signo, 5000);
        }
        // Once the object is gone the default action is back.
        struct sigaction now;
        QCOMPARE(::sigaction(signo, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(StoredFileReadingTest)
#include "test_stored_file_reading.moc"
