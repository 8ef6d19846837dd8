#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace velquin::bench {

// Runs the benchmarks the command line names, once the program has set up what they need.
inline int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The main of a benchmark whose code needs a Qt application (for its event loop, its sockets or its
// timers) of type App.
template <typename App = QCoreApplication>
int runBenchmarksInQtApplication(int argc, char **argv)
{
    App app(argc, argv);
    return runBenchmarks(argc, argv);
}

} // namespace velquin::bench
