// Program entry: the display's one window, full screen and without a mouse
// cursor, the running recorder, and an orderly stop of every thread when the
// event loop ends (the DDU display page's "Exit Application"). SIGTERM,
// SIGINT and SIGHUP end the event loop the same way.

#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "platform/stop_signals.h"
#include "recorder/file_thread.h"
#include "ui/form_fonts.h"
#include "ui/text_resolution.h"

#include <QApplication>
#include <QCursor>

namespace {

// The recorder may be writing a record when asked to stop.
constexpr int kRecorderStopMs = 5000;

} // namespace

int main(int argc, char *argv[])
{
    useFormTextResolution();
    QApplication app(argc, argv);
    useFormFonts();
    const platform::StopSignals stopSignals([](int) { QCoreApplication::quit(); });

    MainWindow window;
    window.showMaximized();

    // The one recorder that runs its loop; the global fileThread object is
    // never started and serves only for direct calls.
    auto *recorder = new file_thread;
    recorder->start(QThread::InheritPriority);

    QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));

    const int result = app.exec();

    const bool recorderStopped = recorder->stop(kRecorderStopMs);
    if (!recorderStopped)
        qWarning("Recorder thread did not stop in time");
    if (stopWorkerThreads() && recorderStopped)
        qInfo("All threads stopped");
    // The recorder object is left to the process exit: it may still run.
    return result;
}
