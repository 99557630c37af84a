#pragma once
// What the tick benchmarks share: the GUI thread's CPU clock, the report of
// a series of ticks beside the 2 ms target, and the start on a sample tree.

#include "platform/paths.h"
#include "sample_tree.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace tickbench {

inline double threadCpuUs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

inline void report(const char *what, std::vector<double> &us)
{
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us)
        sum += v;
    std::printf("%-40s mean %7.1f us   p99 %7.1f us   max %7.1f us   (%zu ticks, target 2000 us)\n", what,
                sum / us.size(), us[us.size() * 99 / 100], us.back(), us.size());
}

// The offscreen platform unless another is set, and the display's file tree
// relocated into `dir` as a sample tree for cab 1.
inline void usePlatform()
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
}
inline bool useSampleTree(const QTemporaryDir &dir)
{
    platform::setRootOverride(dir.path());
    QString error;
    if (sampletree::makeSampleTree(dir.path(), &error, 1))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}

} // namespace tickbench
