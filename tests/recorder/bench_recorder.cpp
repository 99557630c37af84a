// What the recorder's work costs on real files:
//  - one recorder pass (the drain of a full event ring, 59 faults that come,
//    and the duplicate stamp) against a fault catalogue of 2000 entries, the
//    first pass after start (the catalogue is parsed) and a later one (the
//    kept catalogue is used);
//  - reading both DDS files at 2000 records each, as the diagnosis list does;
//  - an export's mark when none of the records it took is held any more:
//    every record of both files read under the store's lock.
// Target: each below 150 ms.
//
//   bench_recorder [repetitions]      (default 5; the median is reported)

#include "bus/shared_state.h"
#include "bus/shared_tables.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "recorder/dds_store.h"
#include "recorder/fault_catalogue.h"
#include "recorder/file_thread.h"
#include "recorder/recorder_state.h"
#include "support/fault_catalogue_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kTargetMs = 150.0;

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Fills the event ring with faults that the catalogue knows.
void queueEvents(int pass)
{
    const auto catalogue = testcatalogue::many(2000);
    for (int i = 0; i < DdsEventRing::kCapacity; ++i) {
        const FaultCatalogueEntry &c = catalogue[(i * 37 + pass * 11) % catalogue.size()];
        DDS_File_Entry e;
        e.SeqNumber = QString::number(i + 1);
        e.MVBDevID = "20";
        e.EnvData = "1,2,3,4,5,6,7,8";
        e.NumFaults = 1;
        e.State = 1;
        e.DateTimeOn = QDateTime::fromSecsSinceEpoch(1700000000 + pass * 100 + i).toString("dd/MM/yyyy HH:mm:ss");
        e.DisturbanceCounter = QString::number(i);
        e.TicksOn = "1000";
        e.LimitValue = "1";
        e.EnvNumWords = "8";
        e.EnvNumBlocks = "1";
        e.FaultNumber = c.STNR;
        e.MVBDev = c.PROC;
        File_Details.push(e);
    }
}

void report(const char *what, double ms)
{
    std::printf("%-58s %8.1f ms  (target %.0f ms) %s\n", what, ms, kTargetMs, ms < kTargetMs ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qputenv("QT_LOGGING_RULES", "*.debug=false");

    QVector<double> firstPass, laterPass, reads, marks;
    for (int r = 0; r < repetitions; ++r) {
        QTemporaryDir tmp;
        if (!tmp.isValid())
            return 1;
        platform::setRootOverride(tmp.path());
        QDir().mkpath(platform::faultDir());
        resetSharedState();
        resetSharedTables();
        resetRecorderState();
        platform::setFixedNow(QDateTime::fromSecsSinceEpoch(1700000000));
        DDU_Select = 3;
        if (!testcatalogue::write(DDS_Catalogue_B_Dir(), testcatalogue::many(2000)))
            return 1;

        QElapsedTimer timer;
        for (int pass = 0; pass < 2; ++pass) {
            queueEvents(pass);
            datetime_duplicate_counter = 121;
            platform::advanceFixedNow(50000);
            timer.start();
            file_thread::passAfterSleep();
            (pass == 0 ? firstPass : laterPass).append(timer.nsecsElapsed() / 1e6);
            DDS_Table_Update row;
            while (dds_table_update.pop(row)) {
            }
        }

        // Both files full: 2000 records each.
        for (int n = 1; n <= 2; ++n) {
            QFile file(DDS_File_Path(n));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            QByteArray bytes;
            for (int i = 0; i < Max_DDS_NO; ++i) {
                DDS_All_Variable v;
                v.DateTimeOn = "01/01/2023 00:00:00";
                v.FaultNumber = QString::number(i % 256);
                v.FaultMessage = QString(120, 'm');
                v.SYMPTOME = QString(150, 's');
                v.URSACHEN = QString(150, 'u');
                v.BEMERKUNG = QString(150, 'b');
                v.RefNumber = QString::number(n * 10000 + i);
                bytes += ddsrecord::build(v);
            }
            file.write(bytes);
        }
        timer.start();
        const auto all = ddsstore::readAll();
        reads.append(timer.nsecsElapsed() / 1e6);
        if (all.size() != 2 * Max_DDS_NO) {
            std::fprintf(stderr, "read %d records, expected %d\n", int(all.size()), 2 * Max_DDS_NO);
            return 1;
        }

        // An export whose newest record is older than every record held.
        ddsstore::ExportedUpTo upTo = ddsstore::snapshot().upTo;
        upTo.refNumber = 1;
        dds_info[DdsInfo::NewDDS] = 2 * Max_DDS_NO;
        timer.start();
        const bool marked = ddsstore::markExported(upTo);
        marks.append(timer.nsecsElapsed() / 1e6);
        if (!marked || dds_info[DdsInfo::NewDDS].load() != 2 * Max_DDS_NO) {
            std::fprintf(stderr, "the mark left NewDDS %d, expected %d\n", dds_info[DdsInfo::NewDDS].load(),
                         2 * Max_DDS_NO);
            return 1;
        }
        platform::setRootOverride(QString());
    }

    std::printf("bench_recorder: median of %d runs\n", repetitions);
    report("recorder pass, 59 events, catalogue of 2000 (first pass)", median(firstPass));
    report("recorder pass, 59 events, catalogue of 2000 (later pass)", median(laterPass));
    report("read both DDS files, 2 x 2000 records", median(reads));
    report("export's mark, none of its records held (2 x 2000)", median(marks));
    return 0;
}
