// CPU time of one 100 ms tick with a RIOM page open, on a sample tree
// without a bus: the shell's tick plus the page's refresh, once with every
// lamp, life sign and analog value moving on each tick, once with an
// unchanged image, for the I/O page and the version page. Prints the mean
// and the 99th percentile in microseconds beside the 2 ms target.

#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "bus/process_image.h"
#include "bus/riom_decoding.h"
#include "bus/shared_state.h"
#include "platform/paths.h"
#include "sample_tree.h"
#include "screens/riom/riom_screens.h"
#include "ui/form.h"

#include "shell/tick_bench.h"

#include <QApplication>
#include <QTemporaryDir>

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
    tickbench::usePlatform();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!tickbench::useSampleTree(dir))
        return 1;
    constexpr int kTicks = 2000;
    {
        MainWindow window;
        window.show();
        RiomScreens riom(*window.form(), {[&window] { window.grpbox_setvisible(); },
                                          [&window] { window.maint_change_buttoncolor(); },
                                          [&window] { window.Key_Pressed_Function(); }});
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
            for (int i = 0; i < 50; ++i) { // warm-up: pictures loaded
                movingModule(set, i);
                window.guiupdate_fun();
                riom::isIoPage(run.select) ? riom.refreshIoPage() : riom.refreshVersionPage();
                QCoreApplication::processEvents();
            }
            std::vector<double> us;
            for (int i = 0; i < kTicks; ++i) {
                if (run.moving)
                    movingModule(set, i);
                const double t0 = tickbench::threadCpuUs();
                window.guiupdate_fun();
                riom::isIoPage(run.select) ? riom.refreshIoPage() : riom.refreshVersionPage();
                us.push_back(tickbench::threadCpuUs() - t0);
                QCoreApplication::processEvents(); // the repaints the tick asked for
            }
            tickbench::report(run.name, us);
        }
    }
    stopWorkerThreads();
    return 0;
}
