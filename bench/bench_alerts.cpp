// Evaluating the alert rules for one report among 10,000 nodes, with a share
// of the reports starting or ending a low-voltage episode.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "model/AlertRules.h"

#include <QtGlobal>
#include <vector>

namespace {
constexpr int nodes = 10000;
// Reports per timed stretch: the clock costs more than one evaluation.
constexpr int batch = 1000;

void evaluate(benchmark::State& state)
{
    AlertRules rules;
    int alerts = 0;
    QObject::connect(&rules, &AlertRules::alertRaised, &rules,
                     [&alerts](const Alert& alert) { alerts += alert.text.size() > 0 ? 1 : 0; });
    // Addresses spread over the whole range, as a tree hands them out.
    std::vector<int> addresses;
    for (int i = 0; i < nodes; ++i)
        addresses.push_back(1 + (i * 6553) % 65534);
    qint64 time = 0;
    for (int address : addresses)
        rules.report(address, 33, time += 10, false);
    // Most reports are healthy; one in 50 dips below the threshold and one in
    // 50 recovers, so that episodes keep starting and ending.
    const int voltages[] = {33, 31, 23, 30, 29, 25, 32};
    size_t next = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        for (int i = 0; i < batch; ++i) {
            const int address = addresses[next % addresses.size()];
            const int voltage = next % 50 == 7 ? 23 : voltages[next % 7 == 2 ? 0 : next % 7];
            rules.report(address, voltage, time += 10, false);
            ++next;
        }
        state.SetIterationTime((cpuSeconds() - start) / batch);
    }
    benchmark::DoNotOptimize(alerts);
}
} // namespace

void registerAlertBenchmarks()
{
    // A fixed count: each iteration's time is that of one report, which left to
    // itself would have Google Benchmark run billions of them.
    FigureReporter::add("alert-rules/10000", "us", evaluate)->Iterations(2000);
    FigureReporter::compareWith("alert-rules/10000", 5e-6, "budget of 5 us");
}
