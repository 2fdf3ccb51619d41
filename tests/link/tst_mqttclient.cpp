#include "MqttClient.h"
#include "support/MosquittoBroker.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
// Messages seen by a subscriber, by topic; the latest last.
struct Inbox
{
    QHash<QByteArray, QList<QByteArray>> byTopic;
    QHash<QByteArray, bool> retained;
    QByteArray last(const QByteArray& topic) const
    {
        const auto seen = byTopic.value(topic);
        return seen.isEmpty() ? QByteArray("<nothing>") : seen.last();
    }
};
} // namespace

class TestMqttClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void publishesAndSubscribes();
    void retainedMessageReachesLateSubscriber();
    void lastWillWhenKilled();
    void reconnectsAfterBrokerRestart();
    void refusedLoginToldOnce();
    void brokerDownToldOnceThenConnects();

private:
    MqttClient::Options options(const char* password = MosquittoBroker::password) const;
    // A second client that records what it receives under the filter.
    std::unique_ptr<MqttClient> listener(const QByteArray& filter, Inbox& inbox);

    std::unique_ptr<MosquittoBroker> broker;
};

void TestMqttClient::init()
{
    broker = std::make_unique<MosquittoBroker>();
    QVERIFY2(broker->start(), qPrintable(broker->error()));
}

void TestMqttClient::cleanup()
{
    broker.reset();
}

MqttClient::Options TestMqttClient::options(const char* password) const
{
    MqttClient::Options o;
    o.broker.host = QStringLiteral("127.0.0.1");
    o.broker.port = broker->port();
    o.user = QLatin1String(MosquittoBroker::user);
    o.password = password;
    // The tests restart the broker: retry each second.
    o.retryFirstSeconds = 1;
    o.retryLastSeconds = 1;
    return o;
}

std::unique_ptr<MqttClient> TestMqttClient::listener(const QByteArray& filter, Inbox& inbox)
{
    auto client = std::make_unique<MqttClient>();
    connect(client.get(), &MqttClient::messageReceived, this,
            [&inbox](const QByteArray& topic, const QByteArray& payload, bool retained) {
                inbox.byTopic[topic].append(payload);
                inbox.retained[topic] = retained;
            });
    client->subscribe(filter, 1);
    QSignalSpy connected(client.get(), &MqttClient::connected);
    client->start(options());
    if (!connected.wait(10000))
        return nullptr;
    return client;
}

void TestMqttClient::publishesAndSubscribes()
{
    Inbox inbox;
    auto sub = listener("test/#", inbox);
    QVERIFY(sub);
    MqttClient pub;
    QSignalSpy connected(&pub, &MqttClient::connected);
    QVERIFY(pub.start(options()));
    QVERIFY(connected.wait(10000));
    QVERIFY(pub.isConnected());

    const QByteArray binary("\x02\x00\xff\x10", 4);
    QVERIFY(pub.publish("test/a", "one", 1, false));
    QVERIFY(pub.publish("test/b", binary, 0, false));
    QTRY_COMPARE(inbox.last("test/a"), QByteArray("one"));
    QTRY_COMPARE(inbox.last("test/b"), binary);
    QCOMPARE(inbox.retained.value("test/a"), false);
}

void TestMqttClient::retainedMessageReachesLateSubscriber()
{
    {
        MqttClient pub;
        QSignalSpy connected(&pub, &MqttClient::connected);
        pub.start(options());
        QVERIFY(connected.wait(10000));
        pub.publish("test/kept", "latest", 1, true);
        // Leaving says goodbye after what was queued, so the message gets there.
    }
    Inbox inbox;
    auto sub = listener("test/kept", inbox);
    QVERIFY(sub);
    QTRY_COMPARE(inbox.last("test/kept"), QByteArray("latest"));
    QVERIFY(inbox.retained.value("test/kept"));
}

void TestMqttClient::lastWillWhenKilled()
{
    Inbox inbox;
    auto sub = listener("rig/status", inbox);
    QVERIFY(sub);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(mqttPasswordVariable), QLatin1String(MosquittoBroker::password));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(LSM_MQTT_WILL_CHILD),
                {QStringLiteral("127.0.0.1"), QString::number(broker->port()),
                 QLatin1String(MosquittoBroker::user), QStringLiteral("rig")});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("online"), 10000);
    QTRY_COMPARE(inbox.last("rig/status"), QByteArray("online"));

    child.kill(); // SIGKILL: no goodbye
    QVERIFY(child.waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(inbox.last("rig/status"), QByteArray("offline"), 10000);

    // Retained, so whoever comes later learns it too.
    Inbox later;
    auto late = listener("rig/status", later);
    QVERIFY(late);
    QTRY_COMPARE(later.last("rig/status"), QByteArray("offline"));
}

void TestMqttClient::reconnectsAfterBrokerRestart()
{
    MqttClient pub;
    QSignalSpy connected(&pub, &MqttClient::connected);
    QSignalSpy disconnected(&pub, &MqttClient::disconnected);
    QSignalSpy problems(&pub, &MqttClient::problem);
    pub.subscribe("back/#", 1);
    pub.start(options());
    QVERIFY(connected.wait(10000));

    broker->stop();
    QVERIFY(disconnected.wait(10000));
    QVERIFY(!pub.isConnected());
    QCOMPARE(problems.count(), 1);
    QVERIFY2(problems.first().first().toString().contains(QStringLiteral("Lost the connection")),
             qPrintable(problems.first().first().toString()));

    QVERIFY2(broker->start(), qPrintable(broker->error()));
    QVERIFY(connected.wait(15000));
    QCOMPARE(problems.count(), 1);

    // The subscription is renewed with the connection: our own message comes back.
    QSignalSpy received(&pub, &MqttClient::messageReceived);
    pub.publish("back/again", "yes", 1, false);
    QVERIFY(received.wait(10000));
    QCOMPARE(received.first().at(0).toByteArray(), QByteArray("back/again"));
}

void TestMqttClient::refusedLoginToldOnce()
{
    MqttClient pub;
    QSignalSpy problems(&pub, &MqttClient::problem);
    QSignalSpy attempts(&pub, &MqttClient::attemptFailed);
    QSignalSpy connected(&pub, &MqttClient::connected);
    pub.start(options("wrong password"));
    QVERIFY(problems.wait(10000));
    QVERIFY2(problems.first().first().toString().contains(QStringLiteral("refused the login")),
             qPrintable(problems.first().first().toString()));
    // It keeps trying, and says so no more.
    QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 3, 15000);
    QCOMPARE(problems.count(), 1);
    QCOMPARE(connected.count(), 0);
    QVERIFY(!pub.isConnected());
}

void TestMqttClient::brokerDownToldOnceThenConnects()
{
    broker->stop();
    MqttClient pub;
    QSignalSpy problems(&pub, &MqttClient::problem);
    QSignalSpy connected(&pub, &MqttClient::connected);
    MqttClient::Options o = options();
    o.answerTimeoutMs = 500;
    pub.start(o);
    QTRY_COMPARE(problems.count(), 1);
    QVERIFY2(problems.first().first().toString().contains(QStringLiteral("127.0.0.1")),
             qPrintable(problems.first().first().toString()));

    QVERIFY2(broker->start(), qPrintable(broker->error()));
    QVERIFY(connected.wait(15000));
    QCOMPARE(problems.count(), 1);
}

QTEST_GUILESS_MAIN(TestMqttClient)
#include "tst_mqttclient.moc"
