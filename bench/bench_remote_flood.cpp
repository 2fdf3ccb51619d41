// Memory of a remote view under a flood: a child process publishes report
// frames to a real broker on the loopback as fast as it can, for
// LSM_BENCH_FLOOD_SECONDS (default 20), while this process watches them as the
// window's remote view (the whole window, drawn offscreen). The resident size
// is read ten times a second.
// Prints "remote-flood-rss" (the peak), "remote-flood-rss-before", the rate
// published, the count dropped and how long the view took to catch up after.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "app/MainWindow.h"
#include "app/share/RemoteSource.h"
#include "model/Settings.h"
#include "protocol/DongleLink.h"
#include "support/MosquittoBroker.h"
#include "support/ReportFrame.h"
#include "support/TestSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>

namespace {
MqttClient::Options optionsFor(quint16 port)
{
    MqttClient::Options options;
    options.broker.host = QStringLiteral("127.0.0.1");
    options.broker.port = port;
    options.user = QString::fromLatin1(MosquittoBroker::user);
    options.password = MosquittoBroker::password;
    return options;
}

// The child: publishes for the given seconds, in bursts that leave its own
// queue room to empty, and prints how many it sent.
int flood(quint16 port, int seconds)
{
    MqttClient publisher;
    QSignalSpy connected(&publisher, &MqttClient::connected);
    publisher.start(optionsFor(port));
    if (!connected.wait(10000))
        return 1;
    publisher.publish("lab/rig/status", "online", 1, true);
    QList<QByteArray> frames;
    for (int address = 1; address <= 40; ++address)
        frames << reportFrame(quint16(address), qint8(address % 30), 33);
    qint64 sent = 0;
    QElapsedTimer running;
    running.start();
    QTimer burst;
    QObject::connect(&burst, &QTimer::timeout, [&] {
        for (int i = 0; i < 200; ++i, ++sent)
            publisher.publish("lab/rig/frames", frames[int(sent % frames.size())], 0, false);
        if (running.elapsed() >= seconds * 1000)
            QCoreApplication::quit();
    });
    burst.start(1);
    QCoreApplication::exec();
    std::printf("%lld\n", sent);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("LSM_BENCH_FLOOD_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("LSM_BENCH_FLOOD_SECONDS")
                            : 20;
    if (argc == 3 && QByteArray(argv[1]) == "--flood")
        return flood(quint16(QByteArray(argv[2]).toUInt()), seconds);

    MosquittoBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "remote-flood: %s\n", qPrintable(broker.error()));
        return 1;
    }
    // The window itself, watching the rig as --source makes it.
    TestSettings settings;
    Settings::setValue(Settings::Key::MqttUser, QString::fromLatin1(MosquittoBroker::user));
    qputenv(mqttPasswordVariable, MosquittoBroker::password);
    MqttBroker address;
    address.host = QStringLiteral("127.0.0.1");
    address.port = broker.port();
    RemoteSource::Target target;
    QString reason;
    if (!RemoteSource::targetOf(address, QStringLiteral("lab/rig"), target, reason)) {
        std::fprintf(stderr, "remote-flood: %s\n", qPrintable(reason));
        return 1;
    }
    MainWindow window(&target);
    window.show();
    auto* const remote = window.findChild<RemoteSource*>();
    auto* const dongle = window.findChild<DongleLink*>();
    if (!remote || !dongle) {
        std::fprintf(stderr, "remote-flood: the window has no remote source or dongle link\n");
        return 1;
    }
    RemoteSource& source = *remote;
    DongleLink& link = *dongle;

    double before = residentMegabytes();
    double peak = before;
    qint64 peakInbox = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        peak = std::max(peak, residentMegabytes());
        peakInbox = std::max(peakInbox, source.client().inboxBytesNow());
    });
    sample.start(100);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--flood"), QString::number(broker.port())});
    QElapsedTimer flooding;
    flooding.start();
    QObject::connect(&child, &QProcess::finished, &app, &QCoreApplication::quit);
    QTimer::singleShot((seconds + 30) * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 floodMs = flooding.elapsed();
    const qint64 sent = child.readAllStandardOutput().trimmed().toLongLong();

    // Caught up: the inbox empty and the link counting no more.
    QElapsedTimer catchingUp;
    catchingUp.start();
    while (source.client().inboxBytesNow() > 0 && catchingUp.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 catchUpMs = catchingUp.elapsed();
    peak = std::max(peak, residentMegabytes());

    const LinkHealth::Counts counts = link.health().counts();
    FigureReporter::print("remote-flood-rss-before", before, "MB");
    FigureReporter::print("remote-flood-rss", peak, "MB");
    FigureReporter::print("remote-flood-inbox-peak", double(peakInbox) / 1024.0, "KB");
    FigureReporter::print("remote-flood-published", double(sent) * 1000.0 / double(floodMs),
                          "messages/s");
    FigureReporter::print("remote-flood-taken", double(counts.goodFrames), "messages");
    FigureReporter::print("remote-flood-dropped", double(counts.messagesDropped), "messages");
    FigureReporter::print("remote-flood-catch-up", double(catchUpMs), "ms");
    return 0;
}
