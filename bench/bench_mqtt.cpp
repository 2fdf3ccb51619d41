// What publishing a report over MQTT costs the GUI thread: the publisher
// taking the report and the list's change in, and the publish that follows on
// the next turn of the event loop, against a real broker on the loopback. The
// network thread's work is not counted: it is not the GUI's.
#include "BenchPublishing.h"
#include "FigureReporter.h"
#include "protocol/SensorReport.h"

#include <QCoreApplication>
#include <ctime>

namespace {
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void publishReports(benchmark::State& state)
{
    BenchPublishing bench;
    QString reason;
    if (!bench.connect(reason)) {
        state.SkipWithError(qPrintable(reason));
        return;
    }
    NodeList& list = bench.list;
    MqttPublisher& publisher = bench.publisher;
    // All known, as in a running capture.
    const QList<int> addresses = BenchPublishing::addresses();
    qint64 sent = 0;
    const auto deliver = [&] {
        const SensorReport report{addresses[int(sent % addresses.size())], int(sent % 40),
                                  28 + int(sent % 5), 1797400000000 + sent};
        ++sent;
        list.applyReport(quint16(report.address), report.temperature, report.voltageTenths);
        publisher.noteReport(report);
        QCoreApplication::processEvents();
    };
    for (int k = 0; k < addresses.size(); ++k)
        deliver();
    for (auto _ : state) {
        const double start = threadSeconds();
        deliver();
        state.SetIterationTime(threadSeconds() - start);
    }
}
} // namespace

void registerMqttBenchmarks()
{
    FigureReporter::add("mqtt-publish", "us", publishReports);
    FigureReporter::compareWith("mqtt-publish", 30e-6, "budget of 30 us");
}
