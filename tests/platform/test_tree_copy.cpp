// The program's copier and the staged import on real folders: a folder
// that cannot be listed (no descriptor left, as on a unit whose descriptors
// ran out) fails the copy and the import instead of passing for an empty
// folder, a name as long as a name can be is copied like any other, and a
// file the logger appends to while it is copied is copied as it stood.

#include "platform/paths.h"
#include "platform/staged_import.h"
#include "platform/stop_request.h"
#include "platform/tree_copy.h"
#include "support/file_tree.h"
#include "support/log_capture.h"
#include "support/relocated_tree.h"

#include <QDebug>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace treecopy = platform::treecopy;
namespace stagedimport = platform::stagedimport;
namespace filetree = testsupport::filetree;

namespace {

// While it lives, the process may open no further descriptor: the limit is
// lowered to the lowest free one, so the next open or opendir fails with
// EMFILE, for root too.
class NoFreeDescriptor {
public:
    NoFreeDescriptor()
    {
        if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0)
            return;
        // The UB sanitizer checks a stream's type the first time through a
        // pipe of its own, which cannot be made without a descriptor: a
        // line logged beforehand has it checked while one is free.
        QString warmUp;
        QDebug(&warmUp) << "descriptors";
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree < 0 || ::close(lowestFree) != 0)
            return;
        struct rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(lowestFree);
        active_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoFreeDescriptor()
    {
        if (active_)
            ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool active() const { return active_; }

private:
    struct rlimit saved_ {};
    bool active_ = false;
};

} // namespace

class TestTreeCopy : public QObject {
    Q_OBJECT

private slots:
    void folderThatCannotBeListedFailsTheCopy();
    void importThatCannotListFailsAndLeavesTheUnitAsItWas();
    void longestNamesAreCopied_data();
    void longestNamesAreCopied();
    void stopDuringTheChecksEndsTheImportUnmade();
    void stopAfterTheCopyEndsTheLookAtWhatItLeftOut();
    void manyEntriesLeftOutOrFailedTakeOneLine();
    void namesForOneLine_data();
    void namesForOneLine();
    void namesHoldingPlaceholdersStayAsTheyAre();
    void fileThatChangesWhileCopied_data();
    void fileThatChangesWhileCopied();
};

void TestTreeCopy::folderThatCannotBeListedFailsTheCopy()
{
    QTemporaryDir dir;
    QVERIFY(filetree::make(dir.path(), {"from/a.xml=a", "from/sub/b.xml=b"}));

    treecopy::Result copied;
    {
        NoFreeDescriptor exhausted;
        QVERIFY(exhausted.active());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Copy: cannot list .*/from: Too many open files"));
        copied = treecopy::copyFolder(dir.filePath("from"), dir.filePath("to"));
    }

    QVERIFY(!copied.ok);
    QVERIFY2(copied.error.startsWith("cannot list " + dir.filePath("from")), qPrintable(copied.error));
    QCOMPARE(copied.files, 0);
}

// The import lists the stick to measure it, the staged copy to check and
// move it: any of these failing fails the import, and the unit's folder
// keeps what it held (nothing is removed or replaced on the strength of a
// listing that failed).
void TestTreeCopy::importThatCannotListFailsAndLeavesTheUnitAsItWas()
{
    QTemporaryDir dir;
    QVERIFY(filetree::make(dir.path(), {"unit/master/port.xml=old", "stick/master/port.xml=new",
                                        "stick/master/sub/x.xml=x"}));
    const QStringList unitBefore = filetree::snapshot(dir.filePath("unit"));

    stagedimport::Result result;
    {
        NoFreeDescriptor exhausted;
        QVERIFY(exhausted.active());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Import: cannot list .*/stick/master: "));
        result = stagedimport::importAll({{dir.filePath("stick/master"), dir.filePath("unit/master")}});
    }

    QVERIFY(!result.ok());
    QCOMPARE(result.outcome, stagedimport::Outcome::CopyFailed);
    QVERIFY(!result.partly);
    QCOMPARE(filetree::snapshot(dir.filePath("unit")), unitBefore);
}

// A file name of 248 to 255 bytes is legal on the stick and on the unit;
// the copy's temporary name must fit beside it too.
void TestTreeCopy::longestNamesAreCopied_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("248 bytes") << 248;
    QTest::newRow("255 bytes") << 255;
}

void TestTreeCopy::longestNamesAreCopied()
{
    QFETCH(int, length);
    QTemporaryDir dir;
    const QString name(length, QLatin1Char('n'));
    QVERIFY(filetree::make(dir.path(), {"from/" + name + "=long", "from/short=s"}));

    const treecopy::Result copied = treecopy::copyFolder(dir.filePath("from"), dir.filePath("to"));

    QVERIFY2(copied.ok, qPrintable(copied.error));
    QCOMPARE(filetree::snapshot(dir.filePath("to")), (QStringList{name + "=long", "short=s"}));
}

// The import checks each picture it brings as the display reads it (about
// 0.1 s a picture at its bounds, and a stick may bring any number): a stop
// requested meanwhile ends the import at the next file, before any rename,
// so the unit keeps its files and the stop its budget.
void TestTreeCopy::stopDuringTheChecksEndsTheImportUnmade()
{
    QTemporaryDir dir;
    platform::setRootOverride(dir.filePath("root"));
    const QString unitImg = platform::imgDir();
    QStringList stick;
    for (int i = 0; i < 6; ++i)
        stick << QStringLiteral("stick/img/p%1.png=new").arg(i);
    QVERIFY(filetree::make(dir.path(), stick));
    QVERIFY(filetree::make(unitImg, {"p0.png=old"}));
    const QStringList unitBefore = filetree::snapshot(unitImg);

    int checked = 0;
    const stagedimport::Result result =
        stagedimport::importAll({{dir.filePath("stick/img"), unitImg}}, [&](const QString &, const QString &) {
            ++checked;
            platform::requestStop(1000); // the stop comes while the first picture is checked
            return stagedimport::FileVerdict{};
        });
    platform::withdrawStop();
    platform::setRootOverride(QString());

    QCOMPARE(checked, 1);
    QCOMPARE(result.outcome, stagedimport::Outcome::Stopped);
    QVERIFY(!result.partly);
    QCOMPARE(filetree::snapshot(unitImg), unitBefore);
    QVERIFY(!QFileInfo::exists(unitImg + "/.img.importing"));
}

// After the copy, the import looks through what it left out (links, pipes)
// for one at a unit file's name, and a stick may hold any number: a stop
// requested as the copy's last file was read ends the import there, as
// stopped, not refused for a link it found after the stop.
void TestTreeCopy::stopAfterTheCopyEndsTheLookAtWhatItLeftOut()
{
    QTemporaryDir dir;
    platform::setRootOverride(dir.filePath("root"));
    const QString unitImg = platform::imgDir();
    QVERIFY(filetree::make(dir.path(), {"stick/img/lock.png->/etc/hostname", "stick/img/z.png=new"}));
    QVERIFY(filetree::make(unitImg, {"z.png=old"}));
    const QStringList unitBefore = filetree::snapshot(unitImg);
    treecopy::setReadHook([](const QString &source, qint64) {
        if (source.endsWith("/z.png"))
            platform::requestStop(1000);
    });

    const stagedimport::Result result = stagedimport::importAll({{dir.filePath("stick/img"), unitImg}});
    treecopy::setReadHook({});
    const bool stopWasRequested = platform::stopRequested();
    platform::withdrawStop();
    platform::setRootOverride(QString());

    QVERIFY(stopWasRequested);
    QCOMPARE(result.outcome, stagedimport::Outcome::Stopped);
    QVERIFY(!result.partly);
    QCOMPARE(filetree::snapshot(unitImg), unitBefore);
    QVERIFY(!QFileInfo::exists(unitImg + "/.img.importing"));
}

// A folder of hundreds of links and of files too large to copy: the copy
// writes one line for its failures (the first and their count), none for
// each entry; what it left out is counted for its caller's one line.
void TestTreeCopy::manyEntriesLeftOutOrFailedTakeOneLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.path() + "/from";
    QVERIFY(QDir().mkpath(from + "/inner"));
    constexpr int kLinks = 300;
    constexpr int kTooLarge = 40;
    for (int i = 0; i < kLinks; ++i)
        QVERIFY(QFile::link("/etc/hostname", from + (i % 2 ? "/inner" : "") + QStringLiteral("/link%1").arg(i, 3, 10, QChar('0'))));
    for (int i = 0; i < kTooLarge; ++i)
        QVERIFY(filetree::make(from, {QStringLiteral("big%1=too large").arg(i)}));

    LogCapture log;
    const treecopy::Result result = treecopy::copyFolder(from, dir.path() + "/to", 4);
    const QStringList lines = log.lines();
    QVERIFY(!result.ok);
    QCOMPARE(result.failures, kTooLarge);
    QCOMPARE(result.skipped.size(), kLinks);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("Copy: cannot copy ") && lines.first().endsWith("(40 failures in all)"),
             qPrintable(lines.first()));
}

// Names in one line: their count, the first few and how many more.
void TestTreeCopy::namesForOneLine_data()
{
    QTest::addColumn<int>("names");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1 << "1: n0";
    QTest::newRow("as many as are shown") << 5 << "5: n0, n1, n2, n3, n4";
    QTest::newRow("one more") << 6 << "6: n0, n1, n2, n3, n4 and 1 more";
    QTest::newRow("6,000") << 6000 << "6000: n0, n1, n2, n3, n4 and 5995 more";
}

void TestTreeCopy::namesForOneLine()
{
    QFETCH(int, names);
    QFETCH(QString, text);
    QStringList list;
    for (int i = 0; i < names; ++i)
        list << QStringLiteral("n%1").arg(i);
    QCOMPARE(treecopy::countAndFirst(list), text);
}

// A file over the copy's bound is named as it is in the failure, whatever
// its name holds: "%1" to "%3" in a name never take the bound or another
// name's place.
void TestTreeCopy::namesHoldingPlaceholdersStayAsTheyAre()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("e%3_%1.bin"));
    const QString target = dir.filePath(QStringLiteral("copy_%2"));
    QVERIFY(filetree::make(dir.path(), {QStringLiteral("e%3_%1.bin=0123456789")}));
    QString error;
    QVERIFY(!treecopy::copyFile(source, target, &error, 5));
    QCOMPARE(error, QStringLiteral("cannot copy ") + source + QStringLiteral(" to ") + target
                        + QStringLiteral(": larger than 5 bytes"));
    QVERIFY(!QFileInfo::exists(target));
}

namespace {

// `count` day-log lines of 78 bytes, numbered from `first`.
QByteArray logLines(int count, int first = 0)
{
    QByteArray lines;
    for (int i = first; i < first + count; ++i)
        lines += QByteArray::number(i).rightJustified(8, '0') + ": " + QByteArray(67, 'x') + '\n';
    return lines;
}

// What happens to the source between the copy's reads (treecopy::setReadHook).
enum class Writer {
    None,
    // The logger appends a line after each read (after 40 lines only after
    // a read that found no more: the end seen, then a line).
    AppendsLines,
    // As AppendsLines, first finishing the line it was half way through.
    FinishesItsLine,
    Cuts,     // the file is cut to 100 bytes after the first read
    CutsLast, // the file is cut to 100 bytes after the read that ends it
    // The file is cut to half its size after the first read of each copy
    // of it (the first read, and the one after a read that found its end).
    CutsEachTime,
    Replaces, // another file is renamed over it after the first read
    Removes,  // the file is removed after the first read
};

} // namespace

// A file that only grows at its end while it is copied (the fault folder's
// day file during a backup, the logger appending a line a second) is copied
// as it stood when opened, ending at a whole line where it is a text log;
// so is one another file is renamed over meanwhile (a cut of a day file by
// exchange, a record replaced whole) or that is removed: the file opened
// stays as it was, an earlier version read whole. One cut in place while it
// is read (the recorder empties the DDS file it turns to, a failed append is
// taken back) ends a read short: it is copied again as it then stands, and
// cut again the copy fails and leaves no file; one cut once it was read
// whole was copied as it stood.
void TestTreeCopy::fileThatChangesWhileCopied_data()
{
    QTest::addColumn<QByteArray>("atOpen");
    QTest::addColumn<int>("tail");
    QTest::addColumn<int>("writer");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QByteArray>("expected");
    const int bytes = int(treecopy::Tail::AsOpened);
    const int lines = int(treecopy::Tail::Lines);
    // Three reads' worth and more.
    const QByteArray log = logLines(2600);
    QTest::newRow("appended after each read") << log << bytes << int(Writer::AppendsLines) << true << log;
    QTest::newRow("appended after each read, a text log") << log << lines << int(Writer::AppendsLines) << true << log;
    QTest::newRow("appended after its one read") << logLines(3) << bytes << int(Writer::AppendsLines) << true
                                                 << logLines(3);
    QTest::newRow("a line half written when opened, a text log")
        << log + "00002600: xx" << lines << int(Writer::FinishesItsLine) << true << log;
    QTest::newRow("a line half written when opened, bytes")
        << log + "00002600: xx" << bytes << int(Writer::FinishesItsLine) << true << log + "00002600: xx";
    QTest::newRow("a text log without a line end, not growing") << QByteArray("7") << lines << int(Writer::None) << true
                                                                << QByteArray("7");
    QTest::newRow("cut while copied") << log << lines << int(Writer::Cuts) << true << log.left(100);
    QTest::newRow("cut while copied, bytes") << log << bytes << int(Writer::Cuts) << true << log.left(100);
    QTest::newRow("cut each time it is copied") << log << lines << int(Writer::CutsEachTime) << false << QByteArray();
    QTest::newRow("cut after its last read") << log << lines << int(Writer::CutsLast) << true << log;
    QTest::newRow("replaced while copied") << log << bytes << int(Writer::Replaces) << true << log;
    QTest::newRow("removed while copied") << log << lines << int(Writer::Removes) << true << log;
}

void TestTreeCopy::fileThatChangesWhileCopied()
{
    QFETCH(QByteArray, atOpen);
    QFETCH(int, tail);
    QFETCH(int, writer);
    QFETCH(bool, copied);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString source = dir.filePath("LOCO_DETAILS_14_12_2026.txt");
    const QString target = dir.filePath("to/LOCO_DETAILS_14_12_2026.txt");
    QVERIFY(filetree::make(dir.path(), {"to/LOCO_DETAILS_14_12_2026.txt=old copy"}));
    const auto write = [](const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile file(path);
        return file.open(mode) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(source, atOpen, QIODevice::WriteOnly));

    int reads = 0;
    int appended = 0;
    qint64 read = 0;
    bool endSeen = false;
    treecopy::setReadHook([&](const QString &from, qint64 bytesRead) {
        if (from != source)
            return;
        const bool first = ++reads == 1;
        read += bytesRead;
        switch (Writer(writer)) {
        case Writer::None:
            break;
        case Writer::FinishesItsLine:
            if (first)
                write(source, QByteArray(65, 'x') + '\n', QIODevice::Append);
            [[fallthrough]];
        case Writer::AppendsLines:
            if (bytesRead == 0 || appended < 40)
                write(source, logLines(1, 5000 + appended++), QIODevice::Append);
            break;
        case Writer::Cuts:
            if (first)
                QVERIFY(::truncate(QFile::encodeName(source).constData(), 100) == 0);
            break;
        case Writer::CutsEachTime:
            if (first || endSeen)
                QVERIFY(::truncate(QFile::encodeName(source).constData(), QFileInfo(source).size() / 2) == 0);
            endSeen = bytesRead == 0;
            break;
        case Writer::CutsLast:
            if (read == atOpen.size())
                QVERIFY(::truncate(QFile::encodeName(source).constData(), 100) == 0);
            break;
        case Writer::Removes:
            if (first)
                QVERIFY(QFile::remove(source));
            break;
        case Writer::Replaces:
            if (first) {
                write(source + ".new", "another file\n", QIODevice::WriteOnly);
                QVERIFY(::rename(QFile::encodeName(source + ".new").constData(), QFile::encodeName(source).constData()) == 0);
            }
            break;
        }
    });
    QString error;
    const bool done = treecopy::copyFile(source, target, &error, 0, treecopy::Tail(tail));
    treecopy::setReadHook({});

    QVERIFY2(done == copied, qPrintable(error));
    if (!copied)
        QVERIFY2(error.startsWith("cut while copied: "), qPrintable(error));
    QCOMPARE(testsupport::RelocatedTree::read(target), copied ? expected : QByteArray("old copy"));
    QCOMPARE(QDir(dir.filePath("to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"LOCO_DETAILS_14_12_2026.txt"});
}

QTEST_GUILESS_MAIN(TestTreeCopy)
#include "test_tree_copy.moc"
