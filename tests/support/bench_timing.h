#pragma once
// Timing of the benchmarks: the CPU time of the calling thread, and one
// line with the mean, the 99th percentile and the maximum of a series,
// beside the target when the benchmark has one.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace benchtiming {

inline double threadCpuUs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

inline void report(const char *what, std::vector<double> &us, int targetUs = 0)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us)
        sum += v;
    std::printf("%-36s mean %7.1f us   p99 %7.1f us   max %7.1f us   (%zu ticks", what, sum / us.size(),
                us[us.size() * 99 / 100], us.back(), us.size());
    if (targetUs > 0)
        std::printf(", target %d us", targetUs);
    std::printf(")\n");
}

} // namespace benchtiming
