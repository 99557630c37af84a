// The stick on real files in a relocated tree (the stick a folder): the
// checked writer never writes through a link at its temporary or final
// name and reads back the very file it wrote; one Mount at a time holds
// the stick, and a second one runs no command and says it is busy.

#include "platform/paths.h"
#include "platform/pendrive.h"
#include "support/file_tree.h"
#include "support/relocated_tree.h"

#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <linux/magic.h>
#include <sys/vfs.h>

using namespace platform;
using testsupport::RelocatedTree;
namespace filetree = testsupport::filetree;

namespace {

// A recording runner whose mount waits until the test lets it go on.
class HeldMountRunner : public RecordingRunner {
public:
    CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        if (program == QLatin1String("mount")) {
            entered.release();
            release.tryAcquire(1, testsupport::scaledMs(20000));
        }
        return RecordingRunner::run(program, args, timeoutMs);
    }
    QSemaphore entered;
    QSemaphore release;
};

// The bytes this process had the storage deliver so far (the page cache
// not counted); -1 when the system does not tell.
qint64 storageReadBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("read_bytes:"))
            return line.mid(11).trimmed().toLongLong();
    return -1;
}

} // namespace

class TestPendrive : public QObject {
    Q_OBJECT

private slots:
    void writerNeverFollowsALink_data();
    void writerNeverFollowsALink();
    void writerReplacesLeftoversThatAreFiles();
    void readBackReadsTheStickNotTheCache();
    void oneMountHoldsTheStick();
    void aMountOnAnotherThreadIsRefusedWhileOneIsHeld();
};

// Links at `<name>.part` or at `<name>` that point at a file outside the
// stick (a unit file, the program, a key): the writer fails, the file they
// point at keeps its bytes and the link stays as it was.
void TestPendrive::writerNeverFollowsALink_data()
{
    QTest::addColumn<QString>("linkAt");
    QTest::newRow("link at the temporary name") << "DDS_fault1.part";
    QTest::newRow("link at the final name") << "DDS_fault1";
    QTest::newRow("dangling link at the temporary name") << "dangling:DDS_fault1.part";
    QTest::newRow("folder at the final name") << "folder:DDS_fault1";
}

void TestPendrive::writerNeverFollowsALink()
{
    QFETCH(QString, linkAt);
    RelocatedTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(QDir().mkpath(pendriveDir()));
    const QString outside = tree.filePath("outside/unit_file");
    QVERIFY(filetree::make(tree.path(), {"outside/unit_file=unit bytes"}));
    const QString kind = linkAt.section(':', 0, -2);
    const QString name = linkAt.section(':', -1);
    if (kind == "folder")
        QVERIFY(QDir().mkpath(pendriveDir() + name));
    else
        QVERIFY(QFile::link(kind == "dangling" ? tree.filePath("outside/new_file") : outside, pendriveDir() + name));
    const QStringList before = filetree::snapshot(pendriveDir());

    QString error;
    QVERIFY(!pendrive::writeToStick("DDS bytes", "DDS_fault1", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(RelocatedTree::read(outside), QByteArray("unit bytes"));
    QVERIFY(!QFile::exists(tree.filePath("outside/new_file")));
    QCOMPARE(filetree::snapshot(pendriveDir()), before);

    // The same through the copier of a unit file.
    const QString source = tree.filePath("Diag.xml");
    QVERIFY(RelocatedTree::write(source, "<DDSList/>"));
    QVERIFY(!pendrive::copyToStick(source, "DDS_fault1", 100));
    QCOMPARE(RelocatedTree::read(outside), QByteArray("unit bytes"));
    QCOMPARE(filetree::snapshot(pendriveDir()), before);
}

// A regular file left at `<name>.part` by a power cut and an older copy at
// `<name>` are replaced; the copy is a 0644 file with the bytes given.
void TestPendrive::writerReplacesLeftoversThatAreFiles()
{
    RelocatedTree tree;
    QVERIFY(filetree::make(pendriveDir(), {"Diag.xml.part=half a copy", "Diag.xml=an older export"}));
    QString error;
    QVERIFY2(pendrive::writeToStick("<DDSList/>", "Diag.xml", &error), qPrintable(error));
    QCOMPARE(filetree::snapshot(pendriveDir()), QStringList{"Diag.xml=<DDSList/>"});
    QCOMPARE(filetree::mode(pendriveDir() + "Diag.xml"), 0644);
    QVERIFY(!pendrive::writeToStick("x", "../escape"));
    QVERIFY(!pendrive::writeToStick("x", ""));
}

// The read-back after the sync must read what reached the stick: the
// pages the write left in the cache are dropped first, so the comparison
// makes the storage deliver the whole copy again. A stick that loses
// writes then fails it instead of being compared with the cache.
void TestPendrive::readBackReadsTheStickNotTheCache()
{
    RelocatedTree tree;
    QVERIFY(QDir().mkpath(pendriveDir()));
    struct statfs fs {};
    QVERIFY(::statfs(QFile::encodeName(pendriveDir()).constData(), &fs) == 0);
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC)
        QSKIP("the stick's folder lies in memory: its pages are its storage");
    if (storageReadBytes() < 0)
        QSKIP("no storage accounting for this process");
    QByteArray data(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 9));

    const qint64 before = storageReadBytes();
    QString error;
    QVERIFY2(pendrive::writeToStick(data, "DIAG_DDU1.xml", &error), qPrintable(error));
    const qint64 read = storageReadBytes() - before;

    QVERIFY2(read >= data.size(), qPrintable(QStringLiteral("%1 bytes read from the storage").arg(read)));
    QCOMPARE(RelocatedTree::read(pendriveDir() + "DIAG_DDU1.xml"), data);
}

void TestPendrive::oneMountHoldsTheStick()
{
    RelocatedTree tree;
    {
        pendrive::Mount first(pendrive::Mount::Access::ReadOnly);
        QVERIFY(first.ok());
        QVERIFY(!first.busy());
        QVERIFY(pendrive::stickInUse());
        pendrive::Mount second;
        QVERIFY(second.busy());
        QVERIFY(!second.ok());
        QVERIFY(second.unmount());
        // Only the first mount ran; the second one's end unmounts nothing.
        QCOMPARE(tree.runner().programs(), QStringList{"mount"});
    }
    QCOMPARE(tree.runner().programs(), (QStringList{"mount", "umount"}));
    QVERIFY(!pendrive::stickInUse());

    // A failed mount still holds the stick until it goes.
    tree.runner().clearRecords();
    tree.runner().scriptFailure("mount", 1);
    {
        pendrive::Mount failed;
        QVERIFY(!failed.ok());
        QVERIFY(!failed.busy());
        QVERIFY(pendrive::Mount().busy());
    }
    pendrive::Mount again;
    QVERIFY(again.ok());
    QCOMPARE(tree.runner().programs(), (QStringList{"mount", "mount"}));
}

// Two operations started together: the one whose mount is on its way
// holds the stick, the other is refused at once without waiting for it.
void TestPendrive::aMountOnAnotherThreadIsRefusedWhileOneIsHeld()
{
    HeldMountRunner held;
    RelocatedTree::Options options;
    options.runner = &held;
    RelocatedTree tree(options);
    // Atomic: the end of a QThread is told through a lock of Qt's that the
    // thread sanitizer cannot see, so a plain flag read after wait() shows
    // there as a race.
    std::atomic<bool> firstMounted{false};
    QThread *first = QThread::create([&firstMounted] {
        pendrive::Mount mount;
        firstMounted = mount.ok();
    });
    first->start();
    QVERIFY(held.entered.tryAcquire(1, testsupport::scaledMs(20000)));

    pendrive::Mount second;
    QVERIFY(second.busy());
    QCOMPARE(held.programs(), QStringList{});

    held.release.release();
    QVERIFY(first->wait(testsupport::scaledMs(20000)));
    delete first;
    QVERIFY(firstMounted);
    QCOMPARE(held.programs(), (QStringList{"mount", "umount"}));
    QVERIFY(!pendrive::stickInUse());
}

QTEST_GUILESS_MAIN(TestPendrive)
#include "test_pendrive.moc"
