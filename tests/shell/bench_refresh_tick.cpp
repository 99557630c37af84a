// CPU time of one refresh tick with the home page showing, on a sample tree
// without a bus: once with values that change on every tick (a speed ramp,
// moving efforts, voltages, lamps, the consist), once with an unchanged
// image. Prints the mean and the 99th percentile in microseconds.

#include "shell/globals.h"
#include "shell/mainwindow.h"
#include "shell/thread_objects.h"

#include "bus/process_image.h"
#include "platform/command_runner.h"
#include "support/bench_sample_app.h"
#include "support/bench_timing.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using benchtiming::report;
using benchtiming::threadCpuUs;

void liveValues(ProcessImage &img, int i)
{
    img.MVB_Speed = i % 140;
    img.MVB_Speed_String = QString::number(img.MVB_Speed);
    img.MVB_UPRIM = 24.0 + (i % 20) / 10.0;
    img.MVB_UPRIM_String = QString::number(img.MVB_UPRIM, 'f', 1);
    img.MVB_UBattery = 80 + i % 30;
    img.MVB_UBattery_String = QString::number(img.MVB_UBattery);
    img.MVB_BP_Demand = (i % 60) / 10.0;
    img.MVB_BP_Demand_String = QString::number(img.MVB_BP_Demand, 'f', 1);
    img.MVB_te_be_b1 = (i % 400) - 200;
    img.MVB_te_be_b1_String = QString::number(img.MVB_te_be_b1) + ".00";
    img.MVB_te_be_b2 = (i % 300) - 150;
    img.MVB_te_be_b2_String = QString::number(img.MVB_te_be_b2) + ".00";
    img.MVB_LSDJ = i % 3;
    img.MVB_BPPB = (i / 3) % 3;
    img.MVB_MR = i % 2;
    img.MVB_Panto = i % 3;
    img.MVB_Direction = 1 + i % 2;
    img.MVB_Loco1_NO_String = QStringLiteral("30001");
    img.MVB_Loco2_NO_String = QStringLiteral("30002");
    img.MVB_LOCO2_Show = 1 + i % 4;
    img.MVB_Loco1_ISO_Status = (i / 10) % 2;
    img.MVB_LOCO1_SUB_System[i % 20] = i % 3;
    img.MVB_ICP1_Node_String = QString::number(i % 7);
}

} // namespace

int main(int argc, char **argv)
{
    BenchSampleApp bench(argc, argv);
    if (!bench.ready())
        return 1;
    constexpr int kTargetUs = 2000;
    constexpr int kTicks = 3000;
    std::vector<double> changing, steady;
    {
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        // Warm-up: pictures loaded, cab completed.
        for (int i = 0; i < 50; ++i) {
            liveValues(guiImage(), i);
            window.guiupdate_fun();
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < kTicks; ++i) {
            liveValues(guiImage(), i);
            const double t0 = benchtiming::threadCpuUs();
            window.guiupdate_fun();
            changing.push_back(benchtiming::threadCpuUs() - t0);
            QCoreApplication::processEvents(); // the repaints the tick asked for
        }
        for (int i = 0; i < kTicks; ++i) {
            const double t0 = benchtiming::threadCpuUs();
            window.guiupdate_fun();
            steady.push_back(benchtiming::threadCpuUs() - t0);
            QCoreApplication::processEvents();
        }
    }
    benchtiming::report("tick, values changing", changing, kTargetUs);
    benchtiming::report("tick, values unchanged", steady, kTargetUs);
    stopWorkerThreads();
    return 0;
}
