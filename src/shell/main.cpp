// Program entry: the display's one window, full screen and without a mouse
// cursor, the running recorder, and an orderly stop of every thread when the
// event loop ends (the DDU display page's "Exit Application"). SIGTERM,
// SIGINT and SIGHUP end the event loop the same way once the program is up,
// and end it at once before, saying so in the log from the first moment of
// main on. Once it stops, a further signal is noted and changes nothing:
// the end runs to its own exit status.

#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "platform/bounded_log.h"
#include "platform/edition.h"
#include "platform/log_areas.h"
#include "platform/paths.h"
#include "platform/software_update.h"
#include "platform/stop_signals.h"
#include "recorder/file_thread.h"
#include "ui/form_fonts.h"
#include "ui/text_resolution.h"

#include <QApplication>
#include <QCursor>
#include <QPixmapCache>
#include <QTimer>

#include <malloc.h>
#include <memory>

namespace {

// The recorder may be writing a record when asked to stop.
constexpr int kRecorderStopMs = 5000;

// How often the counts of messages the log's bound held back are looked at.
constexpr int kLogCountsMs = 1000;

// Qt's pixmap cache keeps the faces the style draws for buttons under keys
// that name the button's palette, and a button whose colours follow the bus
// gets a new palette at every change. A face dropped from a full cache
// leaves its key behind, and a key naming a palette that no longer exists is
// never asked for again, so with values that keep moving the keys grow
// without bound (about 3 kB a second under random values on every port).
// With no room in the cache no key is kept; the program's own pictures have
// their cache (shell/pictures.h), and a button's face is drawn anew when the
// button is repainted.
constexpr int kPixmapCacheKb = 0;

// Blocks of this size and more come straight from the system and go back to
// it when freed. The C library would otherwise raise that size to the
// largest block freed so far, so a picture's decoding (a whole picture of
// 6 MiB and Qt's copies of it while shrinking, freed right after) left its
// blocks in the heap, where the next decoding's fell beside them: with the
// densest pictures at every name the program's peak resident memory was 78
// to 80 MB, with the size fixed 74 MB.
constexpr int kFixedMmapThresholdBytes = 256 * 1024;

void fixLargeBlockThreshold()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's allocator has its own ways and takes no such setting.
#else
    if (::mallopt(M_MMAP_THRESHOLD, kFixedMmapThresholdBytes) != 1)
        qCWarning(logarea::system, "Cannot fix the size of the blocks taken from the system");
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    // First, so that no line of the program, of Qt or of a library under it
    // goes past the log's bound; the counts held back at the end are
    // written as the process exits.
    platform::installBoundedLog();
    // Next, before the application and its fonts: a stop signal at any
    // moment of the start ends it with a line in the log, never silently.
    platform::StopSignals::installHandlers();
    fixLargeBlockThreshold();
    // Every path the program compares is absolute from here on.
    platform::makeRootAbsolute();
    useFormTextResolution();
    QApplication app(argc, argv);
    QPixmapCache::setCacheLimit(kPixmapCacheKb);
    useFormFonts();
    // A flood's count goes out within a second or so of its end, not only
    // with the next message.
    QTimer logCounts;
    QObject::connect(&logCounts, &QTimer::timeout, &platform::reportDueLogCounts);
    logCounts.start(kLogCountsMs);
    // The signals' pipe served by the event loop, once it runs.
    const platform::StopSignals stopSignals([](int) { QCoreApplication::quit(); });
    // Before anything else touches the program's folder: the remains of an
    // update cut short, and which program file is the one running.
    platform::swupdate::startUp(QString::fromLatin1(edition::kProgramFile));

    MainWindow window;
    window.showMaximized();

    // The one recorder that runs its loop; the global fileThread object is
    // never started and serves only for direct calls.
    auto recorder = std::make_unique<file_thread>();
    recorder->start(QThread::InheritPriority);

    QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    // Written once the start-up is over and the event loop serves events:
    // from here a stop costs only the stop itself, and a stop signal stops
    // the program in order (before, it ends it at once).
    QTimer::singleShot(0, &window, [&window] {
        platform::StopSignals::orderlyFromNow();
        qCInfo(logarea::run, "Display up: the window is shown and events are served");
        window.showStartPictures();
    });

    const int result = app.exec();
    // A stop signal from here on, a second one or one after the Exit
    // button, is only noted: the end runs to its own exit status.
    platform::StopSignals::stoppingFromNow();
    // From here every background command's work ends within the stop's
    // budget (a copy at its next chunk, a command's wait by its deadline).
    requestProgramStop();
    recorder->requestStop();

    const bool recorderStopped = recorder->stop(kRecorderStopMs);
    if (!recorderStopped)
        qCWarning(logarea::run, "Recorder thread did not stop in time");
    if (stopWorkerThreads() && recorderStopped)
        qCInfo(logarea::run, "All threads stopped");
    // A recorder that is still running is left to the process exit:
    // destroying a running QThread aborts the program. It stays reachable
    // from here, so a leak check does not count it.
    [[maybe_unused]] static file_thread *stillRunning = nullptr;
    if (!recorderStopped)
        stillRunning = recorder.release();
    return result;
}
