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
#include "support/bench_gui_wait.h"
#include "support/dds_record_maker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <functional>

namespace {

constexpr qint64 kLoadTargetMs = 300;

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
        benchtiming::measureGui("first load, 2 x 2000 records", [&] { return list.loaded(); }, kLoadTargetMs);
        std::printf("rows %d\n", list.rowCount());
        database.open();
        database.saveAll();
        benchtiming::measureGui("Save All export, 4000 records", [&] { return !database.exporting(); });
        std::printf("status \"%s\"\n", qPrintable(status_diagdb));
    }
    stopWorkerThreads();
    platform::setRunner(nullptr);
    return 0;
}
