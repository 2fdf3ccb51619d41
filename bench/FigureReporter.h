#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

// Prints one line per figure, "<figure>: <value> <unit>", followed by
// "(<ratio>x <reference>)" where the figure has a reference: either a constant
// or another figure measured earlier in the same run.
class FigureReporter : public benchmark::BenchmarkReporter
{
public:
    static constexpr const char* bytesCounter = "bytes";

    // A figure timed by hand (seconds per iteration through SetIterationTime),
    // printed in "ms" or "us", or in "MB/s" from the counter bytesCounter
    // (bytes per iteration).
    static benchmark::internal::Benchmark* add(const std::string& figure, const std::string& unit,
                                               std::function<void(benchmark::State&)> body);
    static void compareWith(const std::string& figure, const std::string& referenceFigure,
                            const std::string& label);
    static void compareWith(const std::string& figure, double referenceSeconds,
                            const std::string& label);

    // Prints a figure measured outside Google Benchmark in the same form.
    static void print(const std::string& figure, double value, const std::string& unit);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

private:
    struct Reference
    {
        std::string figure; // empty: a constant
        double seconds = 0;
        std::string label;
    };

    static std::map<std::string, std::string>& units();
    static std::map<std::string, Reference>& references();
    std::map<std::string, double> measured; // seconds per iteration, by figure
};
