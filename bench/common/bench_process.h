#pragma once
// The process side of a measurement: which cores it runs on, and its peak resident memory.

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace BenchProcess {

// Pins this process (and the threads it starts afterwards) to the first n cores, as taskset does.
inline void pinToCores(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < n; ++i)
        CPU_SET(i, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// The cores this process may run on.
inline int allowedCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    return std::max(1, CPU_COUNT(&allowed));
}

// Peak resident memory of this process so far, in KiB.
inline long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace BenchProcess
