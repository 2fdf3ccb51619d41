// The program's costs at scale: a report, a frame of drawing, frame cutting and
// the node timer. Prints one line per figure; see bench/run.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "TestSettings.h"

#include <QApplication>

void registerReportBenchmarks();
void registerDrawBenchmarks();
void registerFrameBenchmarks();
void registerTickBenchmarks();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The items read the stored options; keep the user's own out of it.
    TestSettings settings;

    registerReportBenchmarks();
    registerDrawBenchmarks();
    registerFrameBenchmarks();
    registerTickBenchmarks();

    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchNetwork::releaseShared();
    benchmark::Shutdown();
    return 0;
}
