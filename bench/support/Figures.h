#pragma once
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// One target: a measured figure divided by its anchor (both benchmark names, measured in the
// same run), or a counter of one benchmark on its own, held against a limit.
struct Target {
    std::string what;
    std::string measured;      // benchmark name, without "/real_time"
    std::string anchor;        // benchmark name; empty: the figure stands alone
    double limit = 0;          // the ratio (or the figure) must be at most this; 0: no limit, shown for reference
    std::string counter;       // read this counter of `measured` (and of `anchor`) instead of its time
    bool cpu = false;          // the process's CPU time instead of the wall time
};

// The offscreen Qt application the benchmarks run in, with message boxes written to stderr
// instead of shown. main() holds it, so that it goes before Qt's own globals do.
std::unique_ptr<QApplication> startApplication(int& argc, char** argv);

// Runs the registered benchmarks with the console reporter, then prints each target's
// figure, anchor and ratio. Returns 0 (a missed target is a finding, not a failure).
// Unless the command line says otherwise, every benchmark runs five repetitions, randomly
// interleaved with the others, and the figures are their medians; the spread printed beside a
// ratio is that of the fastest repetitions against each other and the slowest against each other.
int runAndReport(int argc, char** argv, const std::vector<Target>& targets);

// A figure measured outside Google Benchmark (e.g. in child processes), in nanoseconds,
// that targets may name like a benchmark.
void recordFigure(const std::string& name, double nanoseconds);
// The same, one value per repetition: the report takes their median and spread.
void recordFigure(const std::string& name, const std::vector<double>& nanoseconds);
// A counter measured outside Google Benchmark, that targets may name like a benchmark's.
void recordCounter(const std::string& name, const std::string& counter, double value);

} // namespace bench
