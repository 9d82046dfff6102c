#include "Figures.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <toolkit/Controls.h>
#include <toolkit/MessageBox.h>

namespace bench {

namespace {

struct Figure {
    double ns = 0;
    std::map<std::string, double> counters;
};

std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> f;
    return f;
}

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
    return name;
}

// Keeps each benchmark's time per iteration (the median when repeated) beside the console output.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median")
                continue;
            Figure& f = figures()[baseName(r.benchmark_name())];
            if (!aggregate && f.ns > 0 && repeated.count(baseName(r.benchmark_name())))
                continue;
            if (aggregate)
                repeated.insert(baseName(r.benchmark_name()));
            f.ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            for (const auto& [name, c] : r.counters)
                f.counters[name] = c.value;
        }
    }
    std::set<std::string> repeated;
};

std::string human(double ns)
{
    char buf[64];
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
    static int qtArgc = 1;
    auto app = std::make_unique<QApplication>(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    toolkit::installFonts();
    // A box in a benchmark means an action failed: say so rather than wait for a click.
    toolkit::setMessageBoxHook([](const toolkit::MessageBoxRecord& r) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(r.prompt));
    });
    return app;
}

void recordFigure(const std::string& name, double nanoseconds) { figures()[name].ns = nanoseconds; }

int runAndReport(int argc, char** argv, const std::vector<Target>& targets)
{
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    auto value = [](const std::string& name, const std::string& counter, bool& found) {
        const auto it = figures().find(name);
        found = it != figures().end() && (counter.empty() ? it->second.ns > 0 : it->second.counters.count(counter) > 0);
        if (!found)
            return 0.0;
        return counter.empty() ? it->second.ns : it->second.counters.at(counter);
    };
    std::printf("\n%-58s %14s %14s %9s %8s  %s\n", "target", "figure", "anchor", "ratio", "limit", "met");
    for (const Target& t : targets) {
        bool haveFigure = false, haveAnchor = true;
        const double figure = value(t.measured, t.counter, haveFigure);
        const double anchor = t.anchor.empty() ? 1.0 : value(t.anchor, std::string(), haveAnchor);
        if (!haveFigure || !haveAnchor) {
            std::printf("%-58s %14s\n", t.what.c_str(), "(not run)");
            continue;
        }
        const double ratio = figure / anchor;
        const std::string shown = t.counter.empty() ? human(figure) : std::to_string(figure);
        std::printf("%-58s %14s %14s %9.3f %8.2f  %s\n", t.what.c_str(), shown.c_str(),
                    t.anchor.empty() ? "-" : human(anchor).c_str(), ratio, t.limit, ratio <= t.limit ? "yes" : "NO");
    }
    std::fflush(stdout);
    return 0;
}

} // namespace bench
