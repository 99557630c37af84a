// CPU time of one 100 ms tick with a RIOM page open, on a sample tree
// without a bus: the shell's tick, which refreshes the page, once with every
// lamp, life sign and analog value moving on each tick, once with an
// unchanged image, for the I/O page and the version page. Prints the mean
// and the 99th percentile in microseconds beside the 2 ms target.

#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "bus/process_image.h"
#include "bus/riom_decoding.h"
#include "bus/shared_state.h"
#include "screens/riom/riom_screen.h"
#include "screens/screen_list.h"
#include "shell/globals.h"
#include "ui/form.h"

#include "support/bench_sample_app.h"
#include "support/bench_timing.h"

#include <QApplication>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// A module whose every input, card and value changes at each pass.
void movingModule(int n, int i)
{
    auto s = riom::setOf(guiImage(), n);
    for (int e = 0; e < riom::kChannels; ++e)
        s.channels[e] = (e + i) % 3;
    for (int lamp = 0; lamp < 17; ++lamp)
        s.lamps[lamp] = (lamp + i) % 3;
    for (int g = 1; g <= 5; ++g)
        s.lamps[riom::commLamp(g)] = (g + i) % 4 == 0 ? 0 : 1;
    for (int k = 0; k < riom::kAnalogValues; ++k)
        s.analog[k] = QString::number((i + k) % 200 / 10.0, 'f', 1);
    for (int v = 0; v < riom::kVersionTexts; ++v)
        s.versions[v] = QStringLiteral("1.%1.%2").arg(v).arg(i % 50);
    for (auto &p : s.passes)
        ++p;
}

} // namespace

int main(int argc, char **argv)
{
    BenchSampleApp bench(argc, argv);
    if (!bench.ready())
        return 1;
    constexpr int kTargetUs = 2000;
    constexpr int kTicks = 2000;
    {
        MainWindow window;
        window.show();
        RiomScreens &riom = window.screens().riom().pages();
        window.navigation().we_are_in_home = 0; // the maintenance area, where the tick refreshes the page
        QCoreApplication::processEvents();
        struct Run {
            const char *name;
            int select;
            bool moving;
        };
        const Run runs[] = {{"tick, I/O page, values changing", 2, true},
                            {"tick, I/O page, values unchanged", 2, false},
                            {"tick, version page, values changing", 7, true},
                            {"tick, version page, values unchanged", 7, false}};
        for (const Run &run : runs) {
            riom.open(run.select);
            const int set = riom::setOfPage(run.select);
            // Cleared after the opener's refresh: only the tick fills it again.
            Ui_MainWindow &ui = *window.form();
            QLabel *ioValue = ui.riom57_txt;
            QTableWidgetItem *versionCell = ui.t_riominfo->item(1, 1);
            riom::isIoPage(run.select) ? ioValue->clear() : versionCell->setText(QString());
            for (int i = 0; i < 50; ++i) { // warm-up: pictures loaded
                movingModule(set, i);
                window.guiupdate_fun();
                QCoreApplication::processEvents();
            }
            // The tick must be the one refreshing the page.
            const QString shown = riom::isIoPage(run.select) ? ioValue->text() : versionCell->text();
            if (shown.isEmpty()) {
                std::fprintf(stderr, "bench_riom_refresh: the tick did not refresh the page\n");
                return 1;
            }
            std::vector<double> us;
            for (int i = 0; i < kTicks; ++i) {
                if (run.moving)
                    movingModule(set, i);
                const double t0 = benchtiming::threadCpuUs();
                window.guiupdate_fun();
                us.push_back(benchtiming::threadCpuUs() - t0);
                QCoreApplication::processEvents(); // the repaints the tick asked for
            }
            benchtiming::report(run.name, us, kTargetUs);
        }
    }
    stopWorkerThreads();
    return 0;
}
