#pragma once

#include <chrono>
#include <ctime>

namespace velquin::bench {

// The CPU time the calling thread has used so far.
inline std::chrono::nanoseconds threadCPUTime()
{
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// The same in seconds, as Google Benchmark's manual times take it.
inline double threadCPUSeconds() { return std::chrono::duration<double>(threadCPUTime()).count(); }

} // namespace velquin::bench
