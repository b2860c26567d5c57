#pragma once
// What every benchmark program shares: the smoke switch (CALVERA_BENCH_SMOKE=1, the short run CI
// makes), milliseconds since a start, the median and percentiles of timings, a fixture built on
// first use, and the run of the benchmarks named on the command line.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace calvera::bench {

// True when CALVERA_BENCH_SMOKE is "1": tiny data and few iterations.
inline bool smoke() {
    const char* value = std::getenv("CALVERA_BENCH_SMOKE");
    return value && std::string_view(value) == "1";
}

inline double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The middle value; the mean of the two middle ones for an even count; 0 for none.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The value at fraction q (0..1) of the sorted values, the nearest rank; 0 for none.
inline double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// A program's fixture, built by its first use (so a run filtered to benchmarks that do not use it
// builds none) and kept until the program ends.
template <class Fixture>
class FixtureOnDemand {
public:
    Fixture& operator()() {
        if (!fixture_) fixture_ = std::make_unique<Fixture>();
        return *fixture_;
    }
    bool made() const { return fixture_ != nullptr; }

private:
    std::unique_ptr<Fixture> fixture_;
};

// Reads the benchmark flags off the command line. False, having said so, when the command line
// holds an argument that is not one of them.
inline bool initBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

// Runs the benchmarks the command line selected, shown by reporter (the console's when none), and
// then releases the library.
inline void runSelectedBenchmarks(benchmark::BenchmarkReporter* reporter = nullptr) {
    if (reporter) benchmark::RunSpecifiedBenchmarks(reporter);
    else benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Both: false, without running any, when the command line is not understood.
inline bool runBenchmarks(int& argc, char** argv) {
    if (!initBenchmarks(argc, argv)) return false;
    runSelectedBenchmarks();
    return true;
}

// The main of a benchmark program without windows: the core application, the benchmarks the
// command line selects, then the summary, if any.
inline int runCoreBenchmarks(int argc, char** argv, const std::function<void()>& summary = {}) {
    QCoreApplication app(argc, argv);
    if (!runBenchmarks(argc, argv)) return 1;
    if (summary) summary();
    return 0;
}

}  // namespace calvera::bench
