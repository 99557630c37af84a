// Helper of the parameter log's power-cut test: checks the day files' share
// once, as a wake-up of the logger does, and is killed (SIGKILL, sent to
// itself: nothing more is written, nothing is cleaned up) at the chosen
// point of a cut: when the cut asks whether to stop for the `killAt`-th
// time (after each part copied, and before the rename), or, when it asks
// fewer times, once the check has returned and before the record of the
// write order is saved. It prints how many times the cut asked.
//
// Usage: day_log_cut_child <root folder> <file system bytes> <today yyyy-MM-dd> <running ms> <killAt>
#include "bus/day_log_write_order.h"
#include "bus/locodata_update_thread.h"
#include "bus/write_order_file.h"
#include "platform/free_space.h"
#include "platform/paths.h"
#include "platform/unit_files.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <root> <file system bytes> <today> <running ms> <killAt>\n", argv[0]);
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    platform::setRootOverride(QString::fromLocal8Bit(argv[1]));
    const qint64 fileSystem = std::atoll(argv[2]);
    platform::setFileSystemBytesSource([fileSystem](const QString &) { return fileSystem; });
    const QDate today = QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate);
    const qint64 runningMs = std::atoll(argv[4]);
    const int killAt = std::atoi(argv[5]);

    std::optional<DayLogWriteOrder> order =
        WriteOrderFile(platform::unitfiles::faultFile(platform::unitfiles::kDayLogWriteOrder)).load();
    if (!order)
        return 4;
    int asked = 0;
    locodata_update_thread::keepDayFilesInShare(today, *order, runningMs, [&] {
        if (++asked == killAt)
            std::raise(SIGKILL);
        return false;
    });
    std::printf("%d\n", asked);
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 1;
}
