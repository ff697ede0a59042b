// The main of a benchmark program that drives the programs' windows: an application with widgets,
// offscreen unless a platform is named, then every benchmark registered.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The windows and the catalogue belong to the basins the benchmarks opened; the process ends
    // here without tearing down the window runtime under them.
    std::_Exit(0);
}
