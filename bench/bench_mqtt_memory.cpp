// Memory of the publisher over a long capture: 74 reports a second, each with
// its frame, from 20 nodes, to a real broker on the loopback that is restarted
// every minute. No subscriber lives in this process, so what grows is the
// publisher's (its queue while the broker is away included). The resident size
// is read at the end of each minute, once the publisher is connected again.
// Prints "mqtt-rss/minute-1", "mqtt-rss/minute-<N>" and
// "mqtt-rss-growth/<N-1>min", the growth from the first minute's end to the
// last. LSM_BENCH_MQTT_MINUTES sets N (default 10).
#include "BenchPublishing.h"
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "protocol/SensorReport.h"
#include "support/ReportFrame.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int minutes = qMax(2, qEnvironmentVariableIntValue("LSM_BENCH_MQTT_MINUTES") > 0
                                    ? qEnvironmentVariableIntValue("LSM_BENCH_MQTT_MINUTES")
                                    : 10);
    BenchPublishing bench;
    QString reason;
    if (!bench.connect(reason)) {
        std::fprintf(stderr, "mqtt-rss: %s\n", qPrintable(reason));
        return 1;
    }
    MosquittoBroker& broker = bench.broker;
    NodeList& list = bench.list;
    MqttPublisher& publisher = bench.publisher;
    QSignalSpy connected(&publisher.client(), &MqttClient::connected);
    const QList<int> addresses = BenchPublishing::addresses();
    qint64 sent = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1000 / 74);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const int address = addresses[int(sent % addresses.size())];
        const SensorReport report{address, int(sent % 40), 28 + int(sent % 5),
                                  QDateTime::currentMSecsSinceEpoch()};
        ++sent;
        const QByteArray frame =
            reportFrame(quint16(address), qint8(report.temperature), qint8(report.voltageTenths));
        publisher.publishCut(LineCut{report.timeMs, frame, LineCut::Ok});
        list.applyReport(quint16(address), report.temperature, report.voltageTenths);
        publisher.noteReport(report);
    });
    feed.start();

    double first = 0;
    double last = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        app.exec();
        // Away for a moment, as a broker that restarts is; the feed goes on.
        broker.stop();
        connected.clear();
        QTimer::singleShot(2000, &app, &QCoreApplication::quit);
        app.exec();
        if (!broker.start() || !connected.wait(15000)) {
            std::fprintf(stderr, "mqtt-rss: the broker did not come back: %s\n",
                         qPrintable(broker.error()));
            return 1;
        }
        // Let the queue drain before reading the size.
        QTimer::singleShot(3000, &app, &QCoreApplication::quit);
        app.exec();
        last = residentMegabytes();
        if (minute == 1)
            first = last;
        std::fprintf(stderr, "minute %d: %.1f MB, %lld reports\n", minute, last, sent);
    }
    FigureReporter::print("mqtt-rss/minute-1", first, "MB");
    FigureReporter::print("mqtt-rss/minute-" + std::to_string(minutes), last, "MB");
    FigureReporter::print("mqtt-rss-growth/" + std::to_string(minutes - 1) + "min", last - first,
                          "MB");
    return 0;
}
