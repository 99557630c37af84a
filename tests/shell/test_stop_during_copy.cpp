// The program's stop with a copy to or from the stick in flight, or an
// external command that would outlast it. The copies: a backup
// onto the stick, an import from it and the DDS files' transfer, each run as
// the pages run it (a background command), on a slow stick. Once the copy is
// seen under way (its temporary file is there), the stop as main makes it
// (the stop's request, then stopWorkerThreads) ends the work within the
// program's 2 s and leaves nothing half-written: no temporary file, every
// file under its own name whole (the stick's copies equal their sources,
// the unit's files as they were).
//
// The slow stick is a test double of the system's write(): in this test
// program every write into the test's tree waits kSlowWriteMs first (a
// chunk of 64 kB then takes as long as on a stick that writes about
// 1.5 MB/s), so a copy of a few megabytes takes seconds.

#include "screens/maintenance/pendrive_transfers.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "platform/stop_request.h"
#include "shell/maintenance_commands.h"
#include "shell/thread_objects.h"
#include "support/file_tree.h"
#include "support/left_temporaries.h"
#include "support/promise_time.h"
#include "support/relocated_tree.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <unistd.h>

namespace {

constexpr int kSlowWriteMs = 40;
// The folder whose files' writes are slowed (a path ending in '/'), or none.
std::atomic<const char *> slowFolder{nullptr};

bool underSlowFolder(int fd)
{
    const char *folder = slowFolder.load();
    if (!folder)
        return false;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return std::strncmp(path, folder, std::strlen(folder)) == 0;
}

} // namespace

// The slow stick: every write of this program, Qt's included, comes here.
extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static const Write next = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    if (underSlowFolder(fd))
        ::usleep(kSlowWriteMs * 1000);
    return next(fd, buffer, count);
}

namespace {

namespace filetree = testsupport::filetree;
using pendrivetransfer::Report;

// Files of `count` x `bytes`, each of its own bytes, in `folder`.
bool plantFiles(const QString &folder, const char *prefix, int count, int bytes)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/%1%2.xml").arg(QLatin1String(prefix)).arg(i));
        const QByteArray content(bytes, char('a' + i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    return true;
}

// A DDS file of `records` records of 1000 bytes.
bool plantDds(const QString &path, int records)
{
    QFile file(path);
    const QByteArray record = QByteArray("$^") + QByteArray(996, 'r') + "@\n";
    return file.open(QIODevice::WriteOnly) && file.write(record.repeated(records)) == 1000 * records;
}

// Every regular file under `root`, by its path relative to it, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(root).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

struct Copy {
    std::function<bool()> plant;    // the unit's and the stick's files
    std::function<Report()> run;    // the transfer, as its page runs it
    // Where a file under its own name must be whole: each file there equals
    // the one of its path in `sourceOf` (the DDS copies are checked apart).
    QString wholeIn;
    QString sourceOf;
};

Copy copyOf(const QString &name)
{
    const QString stick = platform::pendriveDir();
    const QString unit = platform::fileDir();
    if (name == QLatin1String("backup"))
        return {[=] { return plantFiles(unit + "micview", "set", 8, 2 << 20); }, pendrivetransfer::popupBackup,
                stick + "zelk_old/micview", unit + "micview"};
    if (name == QLatin1String("import"))
        return {[=] { return plantFiles(stick + "zelk_new/micview", "new", 8, 2 << 20); },
                pendrivetransfer::popupImport, unit + "micview", stick + "zelk_new/micview"};
    // The DDS files onto the stick, each written whole in chunks.
    return {[=] { return plantDds(unit + "fault/DDS_fault1", 2000) && plantDds(unit + "fault/DDS_fault2", 2000); },
            [] { return pendrivetransfer::ddsTransfer(3, QStringLiteral("12345")); }, QString(), QString()};
}

} // namespace

class StopDuringCopyTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        slowFolder = nullptr;
        platform::withdrawStop();
    }

    void stopCutsTheCopyShort_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::newRow("backup onto the stick") << "backup";
        QTest::newRow("import from the stick") << "import";
        QTest::newRow("DDS files onto the stick") << "dds";
    }
    void stopCutsTheCopyShort()
    {
        QFETCH(QString, copy);
        testsupport::RelocatedTree tree;
        QVERIFY(tree.isValid());
        QVERIFY(filetree::plugStick(platform::pendriveDevice(), platform::pendriveDir(), true));
        const Copy c = copyOf(copy);
        QVERIFY(c.plant());
        const QMap<QString, QByteArray> unitBefore = filesUnder(platform::fileDir());
        const QByteArray slow = QFile::encodeName(tree.path()) + '/';
        slowFolder = slow.constData();

        QObject page;
        auto report = std::make_shared<Report>();
        bool handled = false;
        maintenance_commands::runInBackground(
            &page,
            [report, run = c.run] {
                *report = run();
                return maintenance_commands::Outcome{report->ok, {}};
            },
            [&handled](const maintenance_commands::Outcome &) { handled = true; });
        // Under way: a copy's temporary file is there.
        QTRY_VERIFY_WITH_TIMEOUT(!testsupport::leftTemporaries(tree.path()).isEmpty(), 20000);

        QElapsedTimer took;
        took.start();
        requestProgramStop();
        const bool stopped = stopWorkerThreads();
        const qint64 tookMs = took.elapsed();
        qInfo("%s: the work ended %lld ms after the stop's request", qPrintable(copy), static_cast<long long>(tookMs));
        QVERIFY2(stopped, "a background command outlived the stop");
        QVERIFY2(tookMs <= testsupport::promiseMs(2000), qPrintable(QStringLiteral("took %1 ms").arg(tookMs)));
        slowFolder = nullptr;

        // Nothing half-written: no temporary anywhere, every copy under its
        // own name whole, the unit's files as they were.
        QCOMPARE(testsupport::leftTemporaries(tree.path()), QStringList());
        if (!c.wholeIn.isEmpty()) {
            const QMap<QString, QByteArray> sources = filesUnder(c.sourceOf);
            const QMap<QString, QByteArray> copies = filesUnder(c.wholeIn);
            for (auto it = copies.cbegin(); it != copies.cend(); ++it)
                QVERIFY2(sources.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" is not whole")));
        }
        const QMap<QString, QByteArray> unitAfter = filesUnder(platform::fileDir());
        for (auto it = unitBefore.cbegin(); it != unitBefore.cend(); ++it)
            QVERIFY2(unitAfter.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
        const QMap<QString, QByteArray> stickFiles = filesUnder(platform::pendriveDir());
        const QByteArray dds = filesUnder(platform::fileDir()).value("fault/DDS_fault1");
        for (auto it = stickFiles.cbegin(); it != stickFiles.cend(); ++it)
            if (it.key().startsWith(QLatin1String("DDS_fault")))
                QVERIFY2(it.value() == dds, qPrintable(it.key() + QStringLiteral(" is not whole")));

        // The transfer reports that it did not complete.
        QVERIFY(maintenance_commands::waitUntilIdle(testsupport::scaledMs(10000)));
        QVERIFY(handled);
        QVERIFY2(!report->ok, qPrintable(report->text));
    }

    // An external command that would run far past the stop (a mount that
    // hangs): its wait ends by the stop's deadline and the command is
    // killed, so the work ends within the budget too.
    void stopCutsACommandsWait()
    {
        QObject page;
        QSemaphore started;
        auto result = std::make_shared<platform::CommandResult>();
        maintenance_commands::runInBackground(
            &page,
            [&started, result] {
                started.release();
                *result = platform::SystemRunner().run(QStringLiteral("sleep"), {QStringLiteral("30")}, 60000);
                return maintenance_commands::Outcome{result->ok, {}};
            },
            [](const maintenance_commands::Outcome &) {});
        QVERIFY(started.tryAcquire(1, testsupport::scaledMs(10000)));
        QElapsedTimer took;
        took.start();
        requestProgramStop();
        const bool stopped = stopWorkerThreads();
        const qint64 tookMs = took.elapsed();
        qInfo("the command's work ended %lld ms after the stop's request", static_cast<long long>(tookMs));
        QVERIFY2(stopped, "a background command outlived the stop");
        QVERIFY2(tookMs <= testsupport::promiseMs(2000), qPrintable(QStringLiteral("took %1 ms").arg(tookMs)));
        QVERIFY(!result->ok);
        // Asked for once the stop's budget is spent, a command never starts.
        QTRY_VERIFY(platform::stopTimeLeftMs() == 0);
        QElapsedTimer late;
        late.start();
        QVERIFY(!platform::SystemRunner().run(QStringLiteral("sleep"), {QStringLiteral("30")}, 60000).ok);
        QVERIFY(late.elapsed() < testsupport::promiseMs(2000));
        QVERIFY(maintenance_commands::waitUntilIdle(testsupport::scaledMs(10000)));
    }
};

QTEST_GUILESS_MAIN(StopDuringCopyTest)
#include "test_stop_during_copy.moc"
