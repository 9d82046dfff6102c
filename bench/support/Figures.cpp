/*
 * Gathers benchmark results into one process-wide map of figures keyed by benchmark base name. The
 * map is filled both by a console reporter while Google Benchmark runs and by recordFigure or
 * recordCounter for values measured elsewhere. runAndReport adds default repetition flags, runs
 * every registered benchmark through that reporter, and only afterwards reads the map, so figures
 * recorded before the call are included. Each target then becomes one table row with medians,
 * spreads, the ratio against its anchor and whether the limit is met.
 */
#include "Figures.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <toolkit/Controls.h>
#include <toolkit/MessageBox.h>

namespace bench {

namespace {

struct Figure {
    // One value per repetition (or the one median an aggregate-only run reports).
    std::vector<double> real, cpu;
    // One value per counter name; a later run of the same benchmark overwrites it.
    std::map<std::string, double> counters;
};

std::map<std::string, Figure>& figures()
{
    // A function-local static exists from the first call on, whether that comes from the reporter
    // or from recordFigure.
    static std::map<std::string, Figure> f;
    return f;
}

// Trace: "start/form1/real_time_median" loses "_median" first and then "/real_time", leaving
// "start/form1". The order of the suffix list matters for this.
std::string baseName(std::string name)
{
    const auto iterations = name.find("/iterations:");
    if (iterations != std::string::npos)
        name.erase(iterations, name.find('/', iterations + 1) == std::string::npos ? std::string::npos
                                                                                  : name.find('/', iterations + 1) - iterations);
    for (const char* suffix : {"_median", "/real_time"}) {
        const auto at = name.rfind(suffix);
        if (at != std::string::npos && at + std::strlen(suffix) == name.size())
            name.erase(at);
    }
    const auto repeats = name.find("/repeats:");
    // Everything from "/repeats:" on is dropped.
    if (repeats != std::string::npos)
        name.erase(repeats);
    return name;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Even sizes take the mean of the middle pair: {4,1,3,2} gives 2.5. An empty vector gives 0.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Keeps every repetition's time per iteration; shows only the aggregates when there are any.
class Collector : public benchmark::ConsoleReporter {
public:
    // Each repetition is recorded but not printed; the console shows aggregates, or the single run
    // when there is one repetition or none.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& r : runs) {
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate || r.repetitions <= 1)
                shown.push_back(r);
            // Only the median aggregate is recorded; the mean, stddev and others are only shown.
            if (aggregate && r.aggregate_name != "median")
                continue;
            const std::string name = baseName(r.benchmark_name());
            Figure& f = figures()[name];
            // A median stands in for the repetitions only when they were not reported.
            if (aggregate && !f.real.empty())
                continue;
            // GetAdjusted times are per iteration in the run's unit. Dividing by multiplier·1e-9
            // converts to nanoseconds: 250 µs is 250 / 1e-3 = 250000 ns.
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e-9;
            f.real.push_back(r.GetAdjustedRealTime() / unit);
            f.cpu.push_back(r.GetAdjustedCPUTime() / unit);
            for (const auto& [counter, c] : r.counters)
                f.counters[counter] = c.value;
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }
};

std::string human(double ns)
{
    char buf[64];
    // Four ranges: 1.5e6 prints "1.500 ms", and 999 prints "999 ns".
    if (ns >= 1e9)
        std::snprintf(buf, sizeof buf, "%.3f s", ns / 1e9);
    else if (ns >= 1e6)
        std::snprintf(buf, sizeof buf, "%.3f ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(buf, sizeof buf, "%.2f µs", ns / 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.0f ns", ns);
    return buf;
}

} // namespace

std::unique_ptr<QApplication> startApplication(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The static count of 1 shows Qt only the program name, leaving the benchmark flags to
    // runAndReport. It is static because QApplication keeps a reference to it.
    static int qtArgc = 1;
    auto app = std::make_unique<QApplication>(qtArgc, argv);
    // Benchmarks close and delete windows between iterations, which must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    toolkit::installFonts();
    // A box in a benchmark means an action failed: say so rather than wait for a click.
    toolkit::setMessageBoxHook([](const toolkit::MessageBoxRecord& r) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(r.prompt));
    });
    return app;
}

void recordFigure(const std::string& name, double nanoseconds) { recordFigure(name, std::vector<double>{nanoseconds}); }

void recordFigure(const std::string& name, const std::vector<double>& nanoseconds)
{
    // Both real and cpu get the values, so a target with cpu set reads them too; earlier values
    // under the name are replaced.
    figures()[name].real = nanoseconds;
    figures()[name].cpu = nanoseconds;
}

void recordCounter(const std::string& name, const std::string& counter, double value) { figures()[name].counters[counter] = value; }

int runAndReport(int argc, char** argv, const std::vector<Target>& targets)
{
    // Repetitions, interleaved, unless the command line chooses.
    std::vector<char*> args(argv, argv + argc);
    // The flags are static arrays because benchmark::Initialize takes non-const char pointers.
    static char reps[] = "--benchmark_repetitions=5", interleave[] = "--benchmark_enable_random_interleaving=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!chosen) {
        args.push_back(reps);
        args.push_back(interleave);
    }
    int n = int(args.size());
    // The null is pushed after n is taken, so argv ends with a null as a real one does.
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // The repetitions of a figure, sorted, or nothing when it was not measured.
    auto values = [](const std::string& name, const std::string& counter, bool cpu) {
        std::vector<double> v;
        const auto it = figures().find(name);
        if (it == figures().end())
            return v;
        if (!counter.empty()) {
            if (it->second.counters.count(counter))
                v.push_back(it->second.counters.at(counter));
            return v;
        }
        v = cpu ? it->second.cpu : it->second.real;
        // !(x > 0) drops zeros, negatives and NaN, so a recorded 0 does not count as a repetition.
        v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !(x > 0); }), v.end());
        std::sort(v.begin(), v.end());
        return v;
    };
    auto spread = [](const std::vector<double>& v) {
        const double m = median(v);
        // {90, 100, 120} has median 100, so the spread is (120 − 90) / 100 · 100 = 30.
        return m > 0 ? (v.back() - v.front()) / m * 100 : 0.0;
    };
    std::printf("\n%-62s %11s %6s %11s %6s %8s %15s %7s  %s\n", "target (medians; ±: (max-min)/median)", "figure", "±%",
                "anchor", "±%", "ratio", "fast..slow", "limit", "met");
    for (const Target& t : targets) {
        const std::vector<double> f = values(t.measured, t.counter, t.cpu);
        // Without an anchor, {1.0} makes the ratio the figure itself, which is then held against
        // the limit.
        const std::vector<double> a = t.anchor.empty() ? std::vector<double>{1.0} : values(t.anchor, t.counter, t.cpu);
        if (f.empty() || a.empty()) {
            std::printf("%-62s %11s\n", t.what.c_str(), "(not run)");
            continue;
        }
        const double ratio = median(f) / median(a);
        const std::string shown = t.counter.empty() ? human(median(f)) : std::to_string(median(f));
        const std::string anchor = t.anchor.empty() ? "-" : t.counter.empty() ? human(median(a)) : std::to_string(median(a));
        char range[48] = "-";
        if (!t.anchor.empty() && f.size() > 1 && a.size() > 1)
            std::snprintf(range, sizeof range, "%.3f..%.3f", f.front() / a.front(), f.back() / a.back());
        char limit[16] = "-";
        if (t.limit > 0)
            std::snprintf(limit, sizeof limit, "%.2f", t.limit);
        std::printf("%-62s %11s %6.1f %11s %6.1f %8.3f %15s %7s  %s\n", t.what.c_str(), shown.c_str(), spread(f),
                    anchor.c_str(), t.anchor.empty() ? 0.0 : spread(a), ratio, range, limit,
                    t.limit > 0 ? (ratio <= t.limit ? "yes" : "NO") : "");
    }
    std::fflush(stdout);
    // Always 0, whether or not targets were met.
    return 0;
}

} // namespace bench
