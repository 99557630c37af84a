// What the hand-over of the process image costs per cycle: the bus thread's
// publish, the GUI's refresh and a logger's snapshot, with every text of the
// image filled (as in a live cycle with all ports stale, the largest case).
// Target: publish + refresh below 0.5 ms, a small share of a bus cycle that
// takes tens of milliseconds on the wire.
//
//   bench_process_image [cycles]      (default 20000)

#include "bus/process_image.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

void fillAllTexts(ProcessImage &img, int n)
{
    const QString t = QString::number(n) + QStringLiteral(".00");
    for (QString *s : {&img.MVB_ICP1_Node_String, &img.MVB_ICP2_Node_String, &img.MVB_Speed_String,
                       &img.MVB_Float_Speed_String, &img.MVB_UPRIM_String, &img.MVB_UBattery_String,
                       &img.MVB_Motor1_Temp_String, &img.MVB_Motor6_Temp_String,
                       &img.MVB_Soft_Ver_Gateway_String, &img.MVB_Loco1_NO_String,
                       &img.MVB_BP_Demand_String, &img.MVB_Energy_Consumbed_String,
                       &img.MVB_Wheel1_Dia_Bog1_String, &img.DDS_Background_Data_String})
        *s = t;
    for (auto *set : {&img.RIOM_Version_String1, &img.RIOM_Version_String2,
                      &img.RIOM_Version_String3, &img.RIOM_Version_String4})
        set->fill(t);
    for (auto *set : {&img.RIOM_INFO_34_Volt_Curnt_Status_String1,
                      &img.RIOM_INFO_34_Volt_Curnt_Status_String2,
                      &img.RIOM_INFO_34_Volt_Curnt_Status_String3,
                      &img.RIOM_INFO_34_Volt_Curnt_Status_String4})
        set->fill(t);
    img.Micview_Data.fill(t);
    img.MVB_LOCO1_SUB_System.fill(n);
    img.MVB_Speed = n;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? qMax(1, atoi(argv[1])) : 20000;

    QElapsedTimer timer;
    qint64 fillNs = 0, publishNs = 0, refreshNs = 0, snapshotNs = 0;
    for (int n = 1; n <= cycles; ++n) {
        timer.start();
        fillAllTexts(busImage(), n);
        fillNs += timer.nsecsElapsed();

        timer.start();
        publishImage();
        publishNs += timer.nsecsElapsed();

        timer.start();
        refreshGuiImage();
        refreshNs += timer.nsecsElapsed();

        timer.start();
        const ProcessImage copy = snapshotImage();
        snapshotNs += timer.nsecsElapsed();
        if (copy.MVB_Speed != n) {
            std::fprintf(stderr, "snapshot is not the newest image\n");
            return 1;
        }
    }
    const double per = 1000.0 * cycles; // ns to us per cycle
    const double handOver = (publishNs + refreshNs) / per;
    std::printf("cycles %d\n", cycles);
    std::printf("fill texts     %8.2f us/cycle\n", fillNs / per);
    std::printf("publish        %8.2f us/cycle\n", publishNs / per);
    std::printf("refresh (GUI)  %8.2f us/cycle\n", refreshNs / per);
    std::printf("snapshot       %8.2f us/cycle\n", snapshotNs / per);
    std::printf("hand-over      %8.2f us/cycle (target below 500): %s\n", handOver,
                handOver < 500.0 ? "met" : "NOT MET");
    return 0;
}
