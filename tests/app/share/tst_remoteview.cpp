#include "app/MainWindow.h"
#include "app/share/MqttPublisher.h"
#include "app/share/RemoteSource.h"
#include "model/NodeList.h"
#include "protocol/DongleLink.h"
#include "support/MainWindowProbe.h"
#include "support/MosquittoBroker.h"
#include "support/ReportFrame.h"
#include "support/TestSettings.h"

#include "app/LinkHealthLabel.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

// A monitor on the rig publishes what its dongle says; the window here, given
// the rig's topic root, shows the same network without a port of its own.
class TestRemoteView : public QObject, public MainWindowProbe
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rebuildsTheRigsNetwork();
    void unreachableBroker();
    void floodIsHeldToTheInboxCap();

private:
    void startRig();
    void openRemoteWindow();
    // Each node as "address parent depth role temperature voltage", in list order.
    static QStringList nodesOf(const NodeList& list);
    QString remoteName() const
    {
        return QStringLiteral("lab/rig on 127.0.0.1:%1").arg(broker->port());
    }

    std::unique_ptr<TestSettings> store;
    std::unique_ptr<MosquittoBroker> broker;
    // The rig's side.
    std::unique_ptr<DongleLink> rigLink;
    std::unique_ptr<NodeList> rigList;
    std::unique_ptr<MqttPublisher> rigPublisher;
};

void TestRemoteView::init()
{
    store = std::make_unique<TestSettings>();
    broker = std::make_unique<MosquittoBroker>();
    QVERIFY2(broker->start(), qPrintable(broker->error()));
    Settings::setValue(Settings::Key::MqttUser, QString::fromLatin1(MosquittoBroker::user));
    qputenv(mqttPasswordVariable, MosquittoBroker::password);
}

void TestRemoteView::cleanup()
{
    window.reset();
    rigPublisher.reset();
    rigLink.reset();
    rigList.reset();
    broker.reset();
    qunsetenv(mqttPasswordVariable);
    store.reset();
}

void TestRemoteView::startRig()
{
    rigList = std::make_unique<NodeList>();
    auto* sink = new NodeRecord;
    sink->role = NodeRole::Sink;
    rigList->insertOrUpdate(sink, false);
    rigLink = std::make_unique<DongleLink>();
    MqttPublisher::Options options;
    options.topicRoot = QStringLiteral("lab/rig");
    options.discovery = false;
    rigPublisher = std::make_unique<MqttPublisher>(*rigList, options);
    // Wired as the headless capture wires them: the list first.
    connect(rigLink.get(), &DongleLink::reportReceived, rigList.get(),
            [this](const SensorReport& report) {
                rigList->applyReport(quint16(report.address), report.temperature,
                                     report.voltageTenths);
            });
    connect(rigLink.get(), &DongleLink::reportReceived, rigPublisher.get(),
            &MqttPublisher::noteReport);
    connect(rigLink.get(), &DongleLink::frameCut, rigPublisher.get(), &MqttPublisher::publishCut);
    QSignalSpy connected(&rigPublisher->client(), &MqttClient::connected);
    QVERIFY(rigPublisher->start(broker->clientOptions()));
    QVERIFY(connected.wait(10000));
}

void TestRemoteView::openRemoteWindow()
{
    MqttBroker address;
    address.host = QStringLiteral("127.0.0.1");
    address.port = broker->port();
    RemoteSource::Target target;
    QString reason;
    QVERIFY2(RemoteSource::targetOf(address, QStringLiteral("lab/rig"), target, reason),
             qPrintable(reason));
    target.options.retryFirstSeconds = 1;
    target.options.retryLastSeconds = 1;
    window = std::make_unique<MainWindow>(&target);
}

QStringList TestRemoteView::nodesOf(const NodeList& list)
{
    QStringList nodes;
    NodeRecord* record = nullptr;
    for (int i = 0; list.nodeAt(i, record); ++i)
        nodes.append(QStringLiteral("0x%1 0x%2 %3 %4 %5 %6")
                         .arg(record->address, 4, 16, QLatin1Char('0'))
                         .arg(record->parentAddress, 4, 16, QLatin1Char('0'))
                         .arg(record->depth)
                         .arg(int(record->role))
                         .arg(record->temperature)
                         .arg(record->voltageTenths));
    return nodes;
}

void TestRemoteView::rebuildsTheRigsNetwork()
{
    startRig();
    openRemoteWindow();
    QTRY_COMPARE(statusLabel()->text(),
                 QStringLiteral("Connected and reading %1.").arg(remoteName()));
    // Nothing to capture here: the capture is the rig's.
    for (const char* name : {"startAct", "pauseAct", "stopAct", "refreshAct"})
        QVERIFY2(!action(name)->isEnabled(), name);
    QVERIFY(!chooser()->isEnabled());
    QCOMPARE(sink()->sinkText(), WindowText::sinkReading);

    // Routers two deep with their end devices, a report cut in two on the
    // line, a damaged frame the rig drops and a node that reports twice.
    QByteArray line = reportFrame(0x0002, 24, 29) + reportFrame(0x1430, 21, 33);
    QByteArray damaged = reportFrame(0x796F, 19, 30);
    damaged[damaged.size() - 1] = char(damaged.back() ^ 0x55);
    line += damaged + reportFrame(0x796F, 18, 31) + reportFrame(0x0002, 25, 28);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    rigLink->feedBytes(line.left(11), now);
    rigLink->feedBytes(line.mid(11), now);
    QCOMPARE(rigList->count(), 5);

    QTRY_COMPARE(nodesOf(view()->nodeList()), nodesOf(*rigList));
    QVERIFY(itemOf(0x1430));

    rigPublisher.reset();
    QTRY_COMPARE(statusLabel()->text(),
                 QStringLiteral("Disconnected: %1 is offline.").arg(remoteName()));
    QCOMPARE(sink()->sinkText(), WindowText::sinkNotConnected);
}

void TestRemoteView::unreachableBroker()
{
    openRemoteWindow();
    QTRY_COMPARE(statusLabel()->text(), QStringLiteral("Waiting for %1...").arg(remoteName()));
    broker->stop();
    QTRY_COMPARE(
        statusLabel()->text(),
        QStringLiteral("Disconnected: the broker of %1 cannot be reached.").arg(remoteName()));
    QCOMPARE(sink()->sinkText(), WindowText::sinkNotConnected);
    // Back when the broker is; the rig's status tells the rest.
    QVERIFY2(broker->start(), qPrintable(broker->error()));
    startRig();
    QTRY_COMPARE_WITH_TIMEOUT(statusLabel()->text(),
                              QStringLiteral("Connected and reading %1.").arg(remoteName()), 15000);
}

void TestRemoteView::floodIsHeldToTheInboxCap()
{
    DongleLink link;
    RemoteSource source(link, QStringLiteral("lab/rig"));
    MqttClient::Options options = broker->clientOptions();
    options.inboxBytes = 64 * 1024;
    QSignalSpy states(&source, &RemoteSource::stateChanged);
    QVERIFY(source.start(options));
    QTRY_COMPARE(source.state(), RemoteSource::State::Waiting);
    // The subscription is in once the retained status comes back.
    MqttClient flooder;
    QSignalSpy flooderUp(&flooder, &MqttClient::connected);
    QVERIFY(flooder.start(broker->clientOptions()));
    QVERIFY(flooderUp.wait(10000));
    QVERIFY(flooder.publish("lab/rig/status", "online", 1, true));
    QTRY_COMPARE(source.state(), RemoteSource::State::Online);

    // The flood comes while this thread does no work at all, as a busy
    // window would; only the client's own network thread reads.
    constexpr int messages = 20000;
    const QByteArray frame = reportFrame(0x0001, 21, 33);
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        flooder.publish("lab/rig/frames", QByteArray(4096, '\x02'), 0, false);
        for (int i = 0; i < messages; ++i)
            flooder.publish("lab/rig/frames", frame, 0, false);
        done = true;
    });
    qint64 peak = 0;
    QDeadlineTimer deadline(20000);
    // Full: no room left for one more message.
    while (peak + 96 + 64 <= options.inboxBytes && !deadline.hasExpired()) {
        peak = std::max(peak, source.client().inboxBytesNow());
        std::this_thread::yield();
    }
    publisher.join();
    peak = std::max(peak, source.client().inboxBytesNow());
    QVERIFY2(peak <= options.inboxBytes, qPrintable(QString::number(peak)));
    QVERIFY2(peak + 96 + 64 > options.inboxBytes, "the flood never filled the inbox");

    // Handed on once the thread is free again, and the drops told. The broker
    // may still be sending the flood's tail: on a loaded machine that takes a
    // while, so the wait is long (it ends as soon as the inbox is empty).
    QTRY_VERIFY_WITH_TIMEOUT(link.health().counts().messagesDropped > 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(source.client().inboxBytesNow(), 0, 30000);
    const LinkHealth::Counts counts = link.health().counts();
    QVERIFY(counts.goodFrames > 0);
    QVERIFY(counts.goodFrames + counts.messagesDropped <= messages + 1);
    QVERIFY(LinkHealthLabel::describe(counts, 0).endsWith(
        QStringLiteral(" · %1 messages dropped").arg(counts.messagesDropped)));
    QVERIFY(done);
}

QTEST_MAIN(TestRemoteView)
#include "tst_remoteview.moc"
