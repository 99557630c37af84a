// The process-variable browser's first load of a 5000-variable list through
// the loader thread, on a sample tree without a bus: wall time from the
// menu entry to the revealed table, and the longest GUI stall meanwhile.
// Then the twenty-signal display's refresh tick.

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "platform/paths.h"
#include "recorder/load_thread.h"
#include "screens/maintenance/maintenance_screen.h"
#include "screens/screen_list.h"
#include "support/bench_gui_wait.h"
#include "support/bench_sample_app.h"
#include "support/bench_timing.h"
#include "ui/form.h"

#include <QFile>
#include <QTableView>

namespace {

constexpr int kVariables = 5000;

QByteArray variableList(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProcessVariables>\n";
    const char *const types[] = {"BIT", "BYTE", "WORD", "GANZOHNE", "ANALOG"};
    for (int i = 0; i < count; ++i) {
        // Each run of 16 consecutive variables shares one telegram and one port; for example, i =
        // 37 gives telegram ICP1_T2-1002, port 1002, type WORD, byte offset 5 and bit offset 5.
        const int port = 1000 + i / 16;
        // Placeholder %2 appears twice, so the one port argument fills both the telegram suffix
        // and the Port element.
        xml += QStringLiteral("  <ProVar><Telegram>ICP1_T%1-%2</Telegram><Name>Variable_%3_Signal</Name>"
                              "<Type>%4</Type><Port>%2</Port><ByteOff>%5</ByteOff><BitOff>%6</BitOff></ProVar>\n")
                   .arg(i / 16)
                   .arg(port)
                   .arg(i)
                   .arg(QLatin1String(types[i % 5]))
                   .arg(i % 32)
                   .arg(i % 16)
                   .toUtf8();
    }
    return xml + "</ProcessVariables>\n";
}

} // namespace

int main(int argc, char **argv)
{
    BenchSampleApp app(argc, argv);
    if (!app.ready())
        return 1;
    // The list is written before the window exists, so the browser's first load reads these 5000
    // variables.
    QFile list(platform::masterDir() + QStringLiteral("ProcessVariables.xml"));
    const QByteArray bytes = variableList(kVariables);
    // A short write counts as a failure, as does a failed open.
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write the list\n");
        return 1;
    }
    list.close();
    {
        MainWindow window;
        window.show();
        // The window is shown and settled first, so the timing starts at the menu entry alone.
        QCoreApplication::processEvents();
        MvbVariableBrowser &browser = window.screens().maintenance().variableBrowser();
        browser.openFromMenu();
        // The measurement ends only once the loader has finished and the table is actually
        // visible.
        const qint64 ms = benchtiming::measureGui("first load, 5000 variables",
                                                  [&] { return browser.loaded() && browser.view()->isVisible(); });
        std::printf("rows %d (target under 500 ms: %s)\n", browser.list().rows(), ms < 500 ? "met" : "MISSED");

        // Twenty ticked variables on the display; its tick on every 100 ms.
        for (int r = 0; r < 20; ++r) {
            // Rows 0, 7, …, 133 are ticked; each tick is followed by the cell click, in the same
            // order as a maintainer's box click.
            browser.list().setTicked(r * 7, true);
            browser.cellClicked(r * 7, 0);
        }
        window.screens().maintenance().variableSets().displayTicked();
        std::vector<double> us;
        for (int i = 0; i < 500; ++i) {
            // Thread CPU time keeps other threads and idle waits out of each refresh's figure.
            const double t0 = benchtiming::threadCpuUs();
            window.screens().maintenance().variableDisplay().refresh();
            us.push_back(benchtiming::threadCpuUs() - t0);
        }
        benchtiming::report("display refresh, 20 signals", us, 2000);
    }
    // Worker threads stop only after the window's scope has closed.
    stopWorkerThreads();
    return 0;
}
