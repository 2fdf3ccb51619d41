/*
 * Registers hand-timed benchmarks with Google Benchmark and prints each result as one line in the
 * figure's own unit. Registration stores units and references in static maps keyed by figure name,
 * and ReportRuns looks them up there when results arrive. Times are kept in seconds, so figures
 * printed in different units can still be compared. A figure used as a reference has to be
 * reported before the one compared with it, or the ratio is left out.
 */
#include "FigureReporter.h"

#include <algorithm>
#include <cstdio>

namespace {
// Names the statistic in add and picks out its aggregate in ReportRuns; if the two differed,
// repeated runs would print nothing.
const char fastest[] = "fastest";

double perUnit(const std::string& unit)
{
    if (unit == "us")
        return 1e6;
    if (unit == "ns")
        return 1e9;
    if (unit == "s")
        return 1;
    // Milliseconds for any other unit, which includes "MB/s" when a run has no bytes counter.
    return 1e3;
}

// Three significant digits, without an exponent.
std::string valueText(double value)
{
    // From 1000 on, %.3g would switch to an exponent: 1234.4 would print as 1.23e+03 instead of
    // 1234.
    char text[32];
    std::snprintf(text, sizeof text, value >= 1000 ? "%.0f" : "%.3g", value);
    return text;
}

std::string ratioText(double ratio)
{
    // Small ratios get more decimals, as 0.0042 would otherwise print as 0.00.
    char text[32];
    std::snprintf(text, sizeof text, ratio < 1 ? "%.4f" : "%.2f", ratio);
    return text;
}
} // namespace

std::map<std::string, std::string>& FigureReporter::units()
{
    static std::map<std::string, std::string> map;
    return map;
}

// One reference per figure: a second compareWith for the same figure replaces the first.
std::map<std::string, FigureReporter::Reference>& FigureReporter::references()
{
    static std::map<std::string, Reference> map;
    return map;
}

// The body must call SetIterationTime in each iteration, as manual time is what gets reported. The
// returned benchmark lets the caller chain further settings.
benchmark::internal::Benchmark* FigureReporter::add(const std::string& figure,
                                                    const std::string& unit,
                                                    std::function<void(benchmark::State&)> body)
{
    units()[figure] = unit;
    // Other work on the machine only ever adds time: with repetitions, the
    // quickest one is the figure.
    return benchmark::RegisterBenchmark(figure.c_str(), std::move(body))
        ->UseManualTime()
        ->ComputeStatistics(fastest, [](const std::vector<double>& values) {
            return *std::min_element(values.begin(), values.end());
        });
}

void FigureReporter::compareWith(const std::string& figure, const std::string& referenceFigure,
                                 const std::string& label)
{
    // Only the name is stored; its time is looked up when the figure is printed, so the reference
    // may be registered later.
    references()[figure] = Reference{referenceFigure, 0, label};
}

void FigureReporter::compareWith(const std::string& figure, double referenceSeconds,
                                 const std::string& label)
{
    // The empty name marks a constant. Against 5e-6, a figure of 1 us prints a ratio of 0.2000.
    references()[figure] = Reference{std::string(), referenceSeconds, label};
}

// The value must already be in the given unit. It isn't recorded in measured, so no other figure
// can refer to it.
void FigureReporter::print(const std::string& figure, double value, const std::string& unit)
{
    std::printf("%s: %s %s\n", figure.c_str(), valueText(value).c_str(), unit.c_str());
    std::fflush(stdout);
}

bool FigureReporter::ReportContext(const Context&)
{
    // Returning false would make the library skip the benchmarks.
    return true;
}

void FigureReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // The name as given to add, without suffixes such as "/iterations:2000" that the full run
        // name carries, so it matches the map keys.
        const std::string figure = run.run_name.function_name;
        if (run.error_occurred) {
            std::printf("%s: failed: %s\n", figure.c_str(), run.error_message.c_str());
            continue;
        }
        // A run without repetitions has no aggregates and is printed itself. With repetitions, the
        // single runs and the library's mean, median and deviation are passed over.
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        const bool quickest = run.run_type == Run::RT_Aggregate && run.aggregate_name == fastest;
        if (!single && !quickest)
            continue;
        // The adjusted time is per iteration in the run's time unit: 2.5 ms divided by 1000 gives
        // 0.0025 s.
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        measured[figure] = seconds;

        const std::string unit = units().count(figure) ? units()[figure] : "ms";
        const auto bytes = run.counters.find(bytesCounter);
        // MB means 10^6 bytes: 1048576 bytes in 0.01 s print as 105 MB/s.
        const double value = unit == "MB/s" && bytes != run.counters.end()
                                 ? double(bytes->second) / seconds / 1e6
                                 : seconds * perUnit(unit);
        std::string line = figure + ": " + valueText(value) + " " + unit;

        const auto reference = references().find(figure);
        if (reference != references().end()) {
            const Reference& ref = reference->second;
            // Stays 0 when the reference figure failed or hasn't run, which drops the ratio and
            // avoids dividing by zero.
            double base = ref.seconds;
            if (!ref.figure.empty())
                base = measured.count(ref.figure) ? measured[ref.figure] : 0;
            if (base > 0)
                line += " (" + ratioText(seconds / base) + "x " + ref.label + ")";
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}
