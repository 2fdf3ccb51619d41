// The program's costs at scale: a report, a frame of drawing, frame cutting,
// the node timer, sessions, an event line, publishing and the Nodes panel.
// Prints one line per figure; see bench/run.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "support/TestSettings.h"

#include <QApplication>
#include <QThreadPool>
#include <vector>

void registerReportBenchmarks();
void registerDrawBenchmarks();
void registerFrameBenchmarks();
void registerTickBenchmarks();
void registerLayoutBenchmarks();
void registerSessionBenchmarks();
void registerEventBenchmarks();
void registerMqttBenchmarks();
void registerNodeTableBenchmarks();
void registerAlertBenchmarks();
void registerSiteBenchmarks();
void registerFocusBenchmarks();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program runs: the raster engine's large fills in one pooled
    // thread, not split across a dozen it waits for.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // The items read the stored options; keep the user's own out of it.
    TestSettings settings;

    registerReportBenchmarks();
    registerDrawBenchmarks();
    registerFrameBenchmarks();
    registerTickBenchmarks();
    registerLayoutBenchmarks();
    registerSessionBenchmarks();
    registerEventBenchmarks();
    registerMqttBenchmarks();
    registerNodeTableBenchmarks();
    registerAlertBenchmarks();
    registerSiteBenchmarks();
    registerFocusBenchmarks();

    // Three runs of each, of which the quickest counts, unless told otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=3";
    arguments.insert(arguments.begin() + 1, repetitions);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 2;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchNetwork::releaseShared();
    benchmark::Shutdown();
    return 0;
}
