// Opening the unit's own files: a regular file opens for every mode, a
// missing one is made only when asked, and whatever else stands at the name
// (a pipe, a link, a folder) is refused at once, never waited on and never
// written through, with one log line a second for a path.
#include "platform/regular_file.h"
#include "platform/small_file.h"
#include "support/log_capture.h"
#include "support/planted_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>

using namespace platform;
using testsupport::planted::Kind;

namespace {

// Only a guard against a hanging open: never a promise of the program.
const int kHangGuardMs = testsupport::scaledMs(10000);

int refusalLines(const QStringList &lines, const QString &path)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.startsWith(QLatin1String("Not opened:")) && line.contains(path) ? 1 : 0;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(QIODevice::OpenMode)

class RegularFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    int round = 0; // a name of its own for each case: refusals are paced by path

    QString path() const { return tmp.filePath(QStringLiteral("ENG_File_%1").arg(round)); }
    QString outside() const { return tmp.filePath(QStringLiteral("elsewhere_%1").arg(round)); }

private slots:
    void cleanup() { ++round; }

    void aRegularFileOpensForEveryMode_data()
    {
        QTest::addColumn<QIODevice::OpenMode>("mode");
        QTest::addColumn<QByteArray>("after"); // the file after "xy" is written (if it can be)
        QTest::newRow("read") << QIODevice::OpenMode(QIODevice::ReadOnly) << QByteArray("old\n");
        QTest::newRow("read and write") << QIODevice::OpenMode(QIODevice::ReadWrite) << QByteArray("xyd\n");
        QTest::newRow("write, cut") << (QIODevice::WriteOnly | QIODevice::Truncate) << QByteArray("xy");
        QTest::newRow("append") << (QIODevice::ReadWrite | QIODevice::Append) << QByteArray("old\nxy");
    }
    void aRegularFileOpensForEveryMode()
    {
        QFETCH(QIODevice::OpenMode, mode);
        QFETCH(QByteArray, after);
        QVERIFY(testsupport::RelocatedTree::write(path(), "old\n"));
        {
            QFile file;
            QCOMPARE(openRegularFile(file, path(), mode), OpenedFile::Opened);
            if (mode.testFlag(QIODevice::WriteOnly))
                QCOMPARE(file.write("xy"), qint64(2));
            else
                QCOMPARE(file.readAll(), QByteArray("old\n"));
        }
        QCOMPARE(testsupport::RelocatedTree::read(path()), after);
    }

    void aMissingFileIsMadeOnlyWhenAsked()
    {
        QFile reader;
        QCOMPARE(openRegularFile(reader, path(), QIODevice::ReadWrite), OpenedFile::Missing);
        QVERIFY(!QFile::exists(path()));
        QFile writer;
        QCOMPARE(openRegularFile(writer, path(), QIODevice::ReadWrite, true), OpenedFile::Opened);
        QVERIFY(QFileInfo(path()).isFile());
    }

    void whatIsNoRegularFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QIODevice::OpenMode>("mode");
        QTest::addColumn<bool>("create");
        const struct {
            const char *name;
            QIODevice::OpenMode mode;
            bool create;
        } modes[] = {{"read", QIODevice::ReadOnly, false},
                     {"write alone, made when missing", QIODevice::WriteOnly | QIODevice::Truncate, true},
                     {"read and write, made when missing", QIODevice::ReadWrite, true},
                     {"append", QIODevice::ReadWrite | QIODevice::Append, true}};
        for (Kind kind : {Kind::Pipe, Kind::Link, Kind::Folder})
            for (const auto &m : modes)
                QTest::addRow("%s, %s", testsupport::planted::nameOf(kind), m.name) << int(kind) << m.mode << m.create;
    }
    void whatIsNoRegularFileIsRefusedAtOnce()
    {
        QFETCH(int, kind);
        QFETCH(QIODevice::OpenMode, mode);
        QFETCH(bool, create);
        QVERIFY(testsupport::planted::plant(Kind(kind), path(), outside()));
        LogCapture log;
        OpenedFile opened = OpenedFile::Opened;
        QFile file;
        QVERIFY2(testsupport::planted::endsWithin(
                     kHangGuardMs, [&] { opened = openRegularFile(file, path(), mode, create); },
                     [this] { testsupport::planted::unblockPipe(path()); }),
                 "the open waited on what stands at the name");
        QCOMPARE(opened, OpenedFile::Refused);
        QVERIFY(!file.isOpen());
        QCOMPARE(refusalLines(log.lines(), path()), 1);
        // Nothing reached what a link leads to, not even a cut.
        if (Kind(kind) == Kind::Link)
            QCOMPARE(testsupport::RelocatedTree::read(outside()), testsupport::planted::kLinkTarget);
    }

    // What an opening hands on is an ordinary descriptor: O_NONBLOCK only
    // kept the open itself from waiting, and is cleared before the file
    // goes to its reader or writer (a write that may block on a full
    // storage must not come back short as a pipe's would).
    void handedOnFilesWaitAsUsual_data()
    {
        QTest::addColumn<int>("opening");
        QTest::newRow("openRegularFile, read") << 0;
        QTest::newRow("openRegularFile, append, made when missing") << 1;
        QTest::newRow("openBoundedFile") << 2;
    }
    void handedOnFilesWaitAsUsual()
    {
        QFETCH(int, opening);
        QVERIFY(testsupport::RelocatedTree::write(path(), "old\n"));
        QFile file;
        switch (opening) {
        case 0: QCOMPARE(openRegularFile(file, path(), QIODevice::ReadOnly), OpenedFile::Opened); break;
        case 1:
            QCOMPARE(openRegularFile(file, path(), QIODevice::WriteOnly | QIODevice::Append, true), OpenedFile::Opened);
            break;
        case 2: QCOMPARE(openBoundedFile(path(), 100, &file), BoundedRead::Read); break;
        }
        const int flags = ::fcntl(file.handle(), F_GETFL);
        QVERIFY(flags != -1);
        QVERIFY2(!(flags & O_NONBLOCK), "the file was handed on with O_NONBLOCK set");
    }

    // A link whose target is missing: a write that makes missing files makes
    // none at the target either.
    void aDanglingLinkMakesNoFileAtItsTarget()
    {
        QVERIFY(QFile::link(outside(), path()));
        QFile file;
        QCOMPARE(openRegularFile(file, path(), QIODevice::ReadWrite, true), OpenedFile::Refused);
        QVERIFY(!QFile::exists(outside()));
    }

    // A step that meets the same refusal at every pass says so once, and
    // the next line, a second on, counts what came since.
    void refusalsOfOnePathAreLoggedAtAPace()
    {
        QVERIFY(testsupport::planted::plant(Kind::Folder, path()));
        LogCapture log;
        for (int i = 0; i < 50; ++i) {
            QFile file;
            QCOMPARE(openRegularFile(file, path(), QIODevice::ReadWrite, true), OpenedFile::Refused);
        }
        QCOMPARE(refusalLines(log.lines(), path()), 1);
        // The first line is the refusal's own.
        QVERIFY2(log.lines().last().endsWith(QLatin1String(", no regular file")), qPrintable(log.lines().last()));
        QTRY_COMPARE_WITH_TIMEOUT(
            ([&] {
                QFile file;
                openRegularFile(file, path(), QIODevice::ReadWrite, true);
                return refusalLines(log.lines(), path());
            }()),
            2, testsupport::scaledMs(5000));
        QVERIFY2(log.lines().last().endsWith(QLatin1String(" more times)")), qPrintable(log.lines().last()));
    }
};

QTEST_GUILESS_MAIN(RegularFileTest)
#include "test_regular_file.moc"
