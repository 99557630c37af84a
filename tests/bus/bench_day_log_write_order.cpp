// What the parameter logger's first wake-up costs in taking the day files
// held into the record of their write order, when more are held than the
// record lists (kMaxFiles): a clock set to a new date every second names a
// new day file every second, and nothing but the share in bytes bounds
// their count (one line each, a few dozen bytes). Measured for a day of such
// files (86,400), without a record (every file of unknown time) and with a
// record at its cap.
// Target: below 150 ms each, a small part of the first wake-up's 900 ms.
//
// The same clock makes every line the first of a new date, so the date
// change's clean-up follows every line: measured too, over real one-line
// day files in a folder of their own, with the same target (a line is
// due every 900 ms, and the stop waits for the clean-up in progress).
//
// A date stuck at every power-up appends to one day file, which the check
// of the share then cuts at its head: the lines kept are copied into a new
// file, synced and renamed over it. Measured for a share of 2 MiB (the
// target above) and of 50 MiB (reported: the cost grows with the lines
// kept).
//
//   bench_day_log_write_order [files]      (default 86400)

#include "bus/day_log_write_order.h"
#include "bus/locodata_update_thread.h"
#include "platform/free_space.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr double kTargetMs = 150.0;

std::vector<DayLogWriteOrder::HeldFile> heldFiles(int count)
{
    std::vector<DayLogWriteOrder::HeldFile> held;
    held.reserve(size_t(count));
    const QDate first(2019, 1, 1);
    for (int i = 0; i < count; ++i)
        held.push_back({first.addDays(i), 81});
    return held;
}

double takeMs(DayLogWriteOrder order, const std::vector<DayLogWriteOrder::HeldFile> &held)
{
    QElapsedTimer timer;
    timer.start();
    order.takeHeldFiles(held);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (order.size() != DayLogWriteOrder::kMaxFiles)
        std::printf("unexpected: %d entries kept\n", order.size());
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(DayLogWriteOrder::kMaxFiles + 1, atoi(argv[1])) : 86400;
    const std::vector<DayLogWriteOrder::HeldFile> held = heldFiles(files);

    // A record at its cap: the first kMaxFiles files known, written one a
    // second.
    DayLogWriteOrder atCap;
    for (int i = 0; i < DayLogWriteOrder::kMaxFiles; ++i)
        atCap.wrote(held[size_t(i)].day, held[size_t(i)].bytes, qint64(i) * 1000);

    bool ok = true;
    for (const auto &[name, order] : {std::pair<const char *, DayLogWriteOrder>{"no record", DayLogWriteOrder()},
                                      {"a record at its cap", atCap}}) {
        const double ms = takeMs(order, held);
        const bool within = ms < kTargetMs;
        ok = ok && within;
        std::printf("%-22s %6d day files held: %9.1f ms  %s\n", name, files, ms, within ? "ok" : "OVER TARGET");
    }
    // A record at its cap of files and parts, every file grown after its
    // save: a part more for each, a thousand merges over the record.
    {
        DayLogWriteOrder full;
        full.beginRun();
        for (int pass = 1; pass <= 2; ++pass)
            for (int i = 0; i < DayLogWriteOrder::kMaxFiles; ++i)
                full.wrote(held[size_t(i)].day, 81 * pass, qint64(pass * DayLogWriteOrder::kMaxFiles + i) * 1000);
        const std::optional<DayLogWriteOrder> saved = DayLogWriteOrder::fromBytes(full.toBytes(3'000'000));
        std::vector<DayLogWriteOrder::HeldFile> grown(held.begin(), held.begin() + DayLogWriteOrder::kMaxFiles);
        for (auto &file : grown)
            file.bytes = 81 * 3;
        const double ms = saved ? takeMs(*saved, grown) : kTargetMs;
        const bool within = ms < kTargetMs;
        ok = ok && within;
        std::printf("%-22s %6d day files held: %9.1f ms  %s\n", "parts merged at start", DayLogWriteOrder::kMaxFiles, ms,
                    within ? "ok" : "OVER TARGET");
    }
    // A line on a new date with these files held as real files.
    QTemporaryDir root;
    platform::setRootOverride(root.path());
    QDir().mkpath(platform::faultDir());
    for (const auto &file : held) {
        QFile f(platform::faultDir() + locodata_update_thread::dayFileName(file.day));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(80, '0') + '\n') != 81) {
            std::printf("cannot write the day files\n");
            return 1;
        }
    }
    DayLogWriteOrder order;
    order.takeHeldFiles(held);
    const QDate next = held.back().day.addDays(11);
    QElapsedTimer timer;
    timer.start();
    locodata_update_thread::removeOldDayFiles(next, order, 1000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const bool within = ms < kTargetMs;
    ok = ok && within;
    std::printf("%-22s %6d day files held: %9.1f ms  %s\n", "a line on a new date", files, ms,
                within ? "ok" : "OVER TARGET");
    // A line whose check of the day files' share falls due (the first of
    // a run and every kShareCheckLines after): the same files held, the
    // share not passed, so the check only lists them.
    {
        QElapsedTimer shareTimer;
        shareTimer.start();
        locodata_update_thread::keepDayFilesInShare(next, order);
        const double shareMs = double(shareTimer.nsecsElapsed()) / 1e6;
        const bool shareWithin = shareMs < kTargetMs;
        ok = ok && shareWithin;
        std::printf("%-22s %6d day files held: %9.1f ms  %s\n", "a line checking space", files, shareMs,
                    shareWithin ? "ok" : "OVER TARGET");
    }
    // A line whose check cuts today's file, a tenth over its share.
    for (const qint64 shareMiB : {2, 50}) {
        QTemporaryDir cutRoot;
        platform::setRootOverride(cutRoot.path());
        QDir().mkpath(platform::faultDir());
        const qint64 share = shareMiB * 1024 * 1024;
        platform::setFileSystemBytesSource(
            [share](const QString &) { return share * 100 / locodata_update_thread::kDayFilesSharePercent; });
        const QDate today(2026, 12, 14);
        const QByteArray line = "$" + QByteArray(76, '0') + "#\n";
        const qint64 lines = share * 11 / 10 / line.size();
        QFile f(platform::faultDir() + locodata_update_thread::dayFileName(today));
        if (!f.open(QIODevice::WriteOnly)) {
            std::printf("cannot write the day file\n");
            return 1;
        }
        for (qint64 n = 0; n < lines; ++n)
            f.write(line);
        f.close();
        DayLogWriteOrder written;
        written.wrote(today, lines * line.size(), 1000);
        QElapsedTimer cutTimer;
        cutTimer.start();
        locodata_update_thread::keepDayFilesInShare(today, written, 2000);
        const double cutMs = double(cutTimer.nsecsElapsed()) / 1e6;
        const qint64 kept = QFileInfo(f.fileName()).size();
        const bool cutWithin = shareMiB > 2 || cutMs < kTargetMs;
        ok = ok && cutWithin && kept < share;
        std::printf("%-22s %6lld MiB share, %6.1f MiB kept: %9.1f ms  %s\n", "a line cutting today's",
                    static_cast<long long>(shareMiB), double(kept) / 1024 / 1024, cutMs,
                    kept >= share ? "NOT CUT" : shareMiB > 2 ? "reported" : cutWithin ? "ok" : "OVER TARGET");
        platform::setFileSystemBytesSource({});
    }
    return ok ? 0 : 1;
}
