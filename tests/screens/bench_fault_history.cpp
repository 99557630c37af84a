// One append to the fault history, as the tick makes it for each logged
// fault message: with 100 records in the file and with the file at its
// bound (the oldest record going for each new one). Prints the wall time,
// which includes the file's replacement and sync, and the thread's CPU
// time; the cost at the bound stays that of a bounded file, however long
// the run.

#include "screens/diagnosis/fault_history.h"
#include "support/bench_timing.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// About 210 bytes in the file, as a fault that comes and goes writes.
faulthistory::Record record(int i)
{
    return {i % 2 ? "1" : "2", i % 2 ? "SS01" : "SS10", "05/03/2024 13:04:05", QString("F%1P2").arg(1000 + i % 9000),
            "Loco 30001: main circuit breaker open\nReduce effort and inform the maintenance"};
}

// Times `count` appends; false when one fails.
bool timeAppends(const QString &path, int &next, int count, std::vector<double> &wallUs, std::vector<double> &cpuUs)
{
    QElapsedTimer wall;
    for (int i = 0; i < count; ++i) {
        wall.start();
        const double cpu = benchtiming::threadCpuUs();
        if (!faulthistory::append(record(next++), path))
            return false;
        cpuUs.push_back(benchtiming::threadCpuUs() - cpu);
        wallUs.push_back(wall.nsecsElapsed() / 1e3);
    }
    return true;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB_temp.xml");
    if (!faulthistory::reset(path))
        return 1;
    int next = 0;
    std::vector<double> wall100, cpu100, wallBound, cpuBound, ignored, ignoredCpu;
    // 100 records, then 20 appends timed from there (100 to 120 records).
    if (!timeAppends(path, next, 100, ignored, ignoredCpu) || !timeAppends(path, next, 20, wall100, cpu100))
        return 1;
    const qint64 size100 = QFileInfo(path).size();
    // Fill to the bound (the records' bytes stop short of it by less than
    // one record), then time appends that each push the oldest out.
    while (QFileInfo(path).size() < faulthistory::kMaxRecordBytes - 1024) {
        if (!timeAppends(path, next, 50, ignored, ignoredCpu))
            return 1;
    }
    if (!timeAppends(path, next, 200, wallBound, cpuBound))
        return 1;
    const int kept = int(faulthistory::recordsFor("1", "ALL", path).size() + faulthistory::recordsFor("2", "ALL", path).size());
    std::printf("fault history: %lld bytes at 100 records; at the bound %lld bytes, %d records kept of %d appended\n",
                size100, QFileInfo(path).size(), kept, next);
    benchtiming::report("append at 100 records, wall", wall100);
    benchtiming::report("append at 100 records, CPU", cpu100);
    benchtiming::report("append at the bound, wall", wallBound);
    benchtiming::report("append at the bound, CPU", cpuBound, 2000);
    return 0;
}
