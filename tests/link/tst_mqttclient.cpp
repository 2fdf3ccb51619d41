#include "link/MqttClient.h"
#include "support/MosquittoBroker.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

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
    void tlsTrustsOnlyTheCaSet_data();
    void tlsTrustsOnlyTheCaSet();

private:
    MqttClient::Options options(const char* password = MosquittoBroker::password) const;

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
    MqttClient::Options o = broker->clientOptions();
    o.password = password;
    return o;
}

void TestMqttClient::publishesAndSubscribes()
{
    MqttInbox inbox;
    QVERIFY(inbox.listen(*broker, "test/#"));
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
    QCOMPARE(inbox.retained("test/a"), false);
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
    MqttInbox inbox;
    QVERIFY(inbox.listen(*broker, "test/kept"));
    QTRY_COMPARE(inbox.last("test/kept"), QByteArray("latest"));
    QVERIFY(inbox.retained("test/kept"));
}

void TestMqttClient::lastWillWhenKilled()
{
    MqttInbox inbox;
    QVERIFY(inbox.listen(*broker, "rig/status"));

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
    MqttInbox later;
    QVERIFY(later.listen(*broker, "rig/status"));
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

void TestMqttClient::tlsTrustsOnlyTheCaSet_data()
{
    QTest::addColumn<bool>("withItsCa");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("connects");

    QTest::newRow("its CA") << true << "127.0.0.1" << true;
    QTest::newRow("its CA, by the name in its certificate") << true << "localhost" << true;
    QTest::newRow("the system's CAs only") << false << "127.0.0.1" << false;
}

void TestMqttClient::tlsTrustsOnlyTheCaSet()
{
    QFETCH(bool, withItsCa);
    QFETCH(QString, host);
    QFETCH(bool, connects);

    MosquittoBroker secure(MosquittoBroker::Transport::Tls);
    QVERIFY2(secure.start(), qPrintable(secure.error()));
    MqttClient::Options o = secure.clientOptions();
    o.broker.host = host;
    if (!withItsCa)
        o.caFile.clear();
    MqttClient client;
    QSignalSpy connected(&client, &MqttClient::connected);
    QSignalSpy problems(&client, &MqttClient::problem);
    QVERIFY(client.start(o));
    if (connects) {
        QVERIFY2(connected.wait(10000), qPrintable(secure.log()));
        QCOMPARE(problems.count(), 0);
    } else {
        QVERIFY(problems.wait(10000));
        QCOMPARE(connected.count(), 0);
        QVERIFY(!client.isConnected());
    }
}

QTEST_GUILESS_MAIN(TestMqttClient)
#include "tst_mqttclient.moc"
