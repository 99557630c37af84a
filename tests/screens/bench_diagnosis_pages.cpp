// The diagnosis list's first load of 2 x 2000 records through the loader
// thread, and a Save All export of them on its worker thread, on a sample
// tree without a bus. Prints the wall time of each and the longest gap
// between two 10 ms timer ticks of the GUI thread meanwhile (a GUI stall).

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "platform/command_runner.h"
#include "platform/paths.h"
#include "recorder/recorder_state.h"
#include "sample_tree.h"
#include "screens/diagnosis/diagnosis_database_page.h"
#include "screens/diagnosis/diagnosis_list_page.h"
#include "screens/diagnosis/diagnosis_screen.h"
#include "screens/screen_list.h"
#include "support/bench_timing.h"
#include "support/dds_record_maker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>
#include <functional>

namespace {

constexpr qint64 kLoadTargetMs = 300;
constexpr qint64 kGapTargetMs = 50;

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs()
{
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0)
        return 0;
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs the event loop until `done`, printing the wall time and the longest
// gap between ticks of a 10 ms timer, beside the targets when given, and the
// CPU time the GUI thread and the whole process spent meanwhile: on a busy
// machine the wall time grows with the wait for a core, the CPU times do not.
void measure(const char *what, const std::function<bool()> &done, qint64 targetMs = 0)
{
    const double guiCpuStart = benchtiming::threadCpuUs();
    const double processCpuStart = processCpuMs();
    QElapsedTimer wall, sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = qMax(longest, sinceTick.restart());
    });
    wall.start();
    sinceTick.start();
    ticker.start();
    // The loop sleeps until an event comes (the ticker's at the latest), as
    // the display's own event loop does; a polling loop would take a core
    // from the threads under measurement.
    while (!done() && wall.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    longest = qMax(longest, sinceTick.elapsed());
    const qint64 ms = wall.elapsed();
    std::printf("%-32s %8lld ms   longest GUI gap %5lld ms", what, ms, longest);
    if (targetMs > 0)
        std::printf("   (targets %lld ms, gap %lld ms) %s", targetMs, kGapTargetMs,
                    ms < targetMs && longest <= kGapTargetMs ? "ok" : "OVER");
    else
        std::printf("   (gap target %lld ms) %s", kGapTargetMs, longest <= kGapTargetMs ? "ok" : "OVER");
    std::printf("\n%-32s CPU: GUI thread %.0f ms, process %.0f ms\n", "",
                (benchtiming::threadCpuUs() - guiCpuStart) / 1e3, processCpuMs() - processCpuStart);
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::setRootOverride(dir.path());
    QString error;
    if (!sampletree::makeSampleTree(dir.path(), &error, 1)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    platform::RecordingRunner runner(dir.path());
    platform::setRunner(&runner);
    DDS_File_No = 1;
    if (!write(DDS_File_Path(2), testsupport::ddsRecords(0, 2000))
        || !write(DDS_File_Path(1), testsupport::ddsRecords(2000, 2000))
        || !write(platform::pendriveDevice(), "node") || !QDir().mkpath(platform::pendriveDir())) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    dds_info[DdsInfo::TotalDDS] = 4000;
    dds_info[DdsInfo::NewDDS] = 4000;
    {
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        DiagnosisListPage &list = window.screens().diagnosis().list();
        DiagnosisDatabasePage &database = window.screens().diagnosis().database();
        list.open();
        measure("first load, 2 x 2000 records", [&] { return list.loaded(); }, kLoadTargetMs);
        std::printf("rows %d\n", list.rowCount());
        database.open();
        database.saveAll();
        measure("Save All export, 4000 records", [&] { return !database.exporting(); });
        std::printf("status \"%s\"\n", qPrintable(status_diagdb));
    }
    stopWorkerThreads();
    platform::setRunner(nullptr);
    return 0;
}
