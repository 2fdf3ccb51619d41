// What publishing a report over MQTT costs the GUI thread: the publisher
// taking the report and the list's change in, and the publish that follows on
// the next turn of the event loop, against a real broker on the loopback. The
// network thread's work is not counted: it is not the GUI's.
#include "FigureReporter.h"
#include "MqttPublisher.h"
#include "NodeList.h"
#include "SensorReport.h"
#include "support/MosquittoBroker.h"

#include <QCoreApplication>
#include <QSignalSpy>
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
    MosquittoBroker broker;
    if (!broker.start()) {
        state.SkipWithError(qPrintable(broker.error()));
        return;
    }
    NodeList list;
    auto* sink = new NodeRecord;
    sink->role = NodeRole::Sink;
    list.insertOrUpdate(sink, false);
    MqttPublisher publisher(list, MqttPublisher::Options{QStringLiteral("lumenwick/ttyACM0")});
    QSignalSpy connected(&publisher.client(), &MqttClient::connected);
    publisher.start(broker.clientOptions());
    if (!connected.wait(10000)) {
        state.SkipWithError("no connection to the broker");
        return;
    }
    // The sink's routers and end devices, all known, as in a running capture.
    QList<int> addresses;
    for (int k = 0; k < 6; ++k)
        addresses.append(1 + k * 5181);
    for (int k = 0; k < 14; ++k)
        addresses.append(0x796F + k);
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
