#pragma once

// How a benchmark binary runs. `make bench` runs every benchmark at its full
// size. With ORVELLO_BENCH_SMOKE set (CI, through CTest) each runs once at
// a small size: the figures mean little then, but a benchmark that no longer
// builds its data, or that reports an error, is seen. Google Benchmark
// itself exits 0 after a run that called SkipWithError, so the error is
// turned into the exit status here.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// Read once: benchmarks are registered, and pick their sizes, before main.
// An empty value counts as unset, so `ORVELLO_BENCH_SMOKE= make bench` is
// a full run.
inline bool smoke()
{
    static const bool on = [] {
        const char* value = std::getenv("ORVELLO_BENCH_SMOKE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return on;
}

// A data set's size or a repeat count: `full` normally, `small` at the
// smoke setting. Ratios are still computed from the small one.
template <typename T>
T scaled(T full, T small)
{
    return smoke() ? small : full;
}

// For ->Iterations(): once at the smoke setting.
inline int iterations(int full)
{
    return scaled(full, 1);
}

// For ->ArgsProduct({sizes({...})}): all the sizes, smallest first, or only
// the smallest at the smoke setting.
inline std::vector<int64_t> sizes(std::initializer_list<int64_t> all)
{
    std::vector<int64_t> chosen(all);
    if (smoke() && chosen.size() > 1)
        chosen.resize(1);
    return chosen;
}

namespace detail {

// Hands every report to the library's own display (so that
// --benchmark_format, --benchmark_color and the rest behave as without it)
// and keeps the runs that ended in an error.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorNotingReporter(benchmark::BenchmarkReporter* display)
        : display_(display)
    {
    }

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                errors_.emplace_back(run.benchmark_name(), run.error_message);
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override { display_->Finalize(); }

    const std::vector<std::pair<std::string, std::string>>& errors() const { return errors_; }

private:
    benchmark::BenchmarkReporter* display_;
    std::vector<std::pair<std::string, std::string>> errors_;
};

} // namespace detail

// The whole of a benchmark's main after its application object is made:
// 0 when every benchmark ran, 1 after an unknown argument or an error.
inline int runBenchmarks(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    // Without an explicit Iterations() a benchmark then runs once. It goes
    // first, so that a --benchmark_min_time given by hand still wins.
    char minTime[] = "--benchmark_min_time=0";
    if (smoke() && !args.empty())
        args.insert(args.begin() + 1, minTime);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    // The library keeps the display reporter for the whole process.
    detail::ErrorNotingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [name, message] : reporter.errors())
        std::cerr << "error: " << name << ": " << message << '\n';
    return reporter.errors().empty() ? 0 : 1;
}

} // namespace bench_support
