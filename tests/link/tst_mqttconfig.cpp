#include "link/MqttConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

class TestMqttConfig : public QObject
{
    Q_OBJECT

private slots:
    void brokerUrl_data();
    void brokerUrl();
    void topicRoot_data();
    void topicRoot();
    void topicUrl_data();
    void topicUrl();
    void passwordFile_data();
    void passwordFile();
    void passwordFromEnvironmentWithoutFile();
};

void TestMqttConfig::brokerUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("reasonHas");

    QTest::newRow("plain, default port")
        << "mqtt://broker.lan" << true << "broker.lan" << 1883 << false << "";
    QTest::newRow("plain, own port")
        << "mqtt://10.0.0.2:1884" << true << "10.0.0.2" << 1884 << false << "";
    QTest::newRow("tls, default port")
        << "mqtts://broker.lan" << true << "broker.lan" << 8883 << true << "";
    QTest::newRow("tls, own port")
        << "mqtts://broker.lan:443/" << true << "broker.lan" << 443 << true << "";
    QTest::newRow("http") << "http://broker.lan" << false << "" << 0 << false << "mqtt://";
    QTest::newRow("no scheme") << "broker.lan:1883" << false << "" << 0 << false << "";
    QTest::newRow("empty") << "" << false << "" << 0 << false << "not a broker address";
    QTest::newRow("login in the url")
        << "mqtt://me:secret@broker.lan" << false << "" << 0 << false << "only a host";
    QTest::newRow("path") << "mqtt://broker.lan/lumenwick" << false << "" << 0 << false
                          << "only a host";
    QTest::newRow("port 0") << "mqtt://broker.lan:0" << false << "" << 0 << false << "port";
    QTest::newRow("no host") << "mqtt://:1883" << false << "" << 0 << false << "";
}

void TestMqttConfig::brokerUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, reasonHas);

    MqttBroker broker;
    QString reason;
    QCOMPARE(parseBrokerUrl(url, broker, reason), accepted);
    if (accepted) {
        QCOMPARE(broker.host, host);
        QCOMPARE(int(broker.port), port);
        QCOMPARE(broker.tls, tls);
    } else {
        QVERIFY(!reason.isEmpty());
        QVERIFY2(reason.contains(reasonHas), qPrintable(reason));
    }
}

void TestMqttConfig::topicRoot_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("reasonHas"); // empty: accepted

    QTest::newRow("default") << "lumenwick/ttyACM0"
                             << "";
    QTest::newRow("one level") << "lab"
                               << "";
    QTest::newRow("spaces and accents") << QString::fromUtf8("bâtiment 2/rig") << "";
    QTest::newRow("plus") << "lumenwick/+/x"
                          << "wildcards";
    QTest::newRow("hash") << "lumenwick/#"
                          << "wildcards";
    QTest::newRow("empty level") << "lumenwick//ttyACM0"
                                 << "empty level";
    QTest::newRow("leading slash") << "/lumenwick"
                                   << "slash";
    QTest::newRow("trailing slash") << "lumenwick/"
                                    << "slash";
    QTest::newRow("empty") << ""
                           << "empty";
    QTest::newRow("broker's own") << "$SYS/x"
                                  << "$";
    QTest::newRow("control character") << QStringLiteral("lumen\nwick") << "printable";
    QTest::newRow("NUL") << QString("lumen") + QChar(0) + "wick"
                         << "printable";
    QTest::newRow("lone surrogate") << QString("lumen") + QChar(0xD800) << "printable";
}

void TestMqttConfig::topicRoot()
{
    QFETCH(QString, root);
    QFETCH(QString, reasonHas);

    QString reason;
    QCOMPARE(validateTopicRoot(root, reason), reasonHas.isEmpty());
    QVERIFY2(reason.contains(reasonHas), qPrintable(reason));
}

void TestMqttConfig::topicUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("reasonHas"); // empty: accepted

    QTest::newRow("root of two levels") << "mqtt://broker.lan:1884/lumenwick/ttyACM0"
                                        << "broker.lan" << 1884 << "lumenwick/ttyACM0"
                                        << "";
    QTest::newRow("encoded space") << "mqtts://broker.lan/lab/rig%20one"
                                   << "broker.lan" << 8883 << "lab/rig one"
                                   << "";
    QTest::newRow("no root") << "mqtt://broker.lan"
                             << "broker.lan" << 1883 << ""
                             << "";
    QTest::newRow("wildcard in the root") << "mqtt://broker.lan/lumenwick/#"
                                          << "" << 0 << ""
                                          << "wildcards";
    QTest::newRow("empty level") << "mqtt://broker.lan/lab//rig"
                                 << "" << 0 << ""
                                 << "empty level";
    QTest::newRow("login before the root") << "mqtt://me:pw@broker.lan/lab"
                                           << "" << 0 << ""
                                           << "only a host";
    QTest::newRow("not mqtt") << "http://broker.lan/lab"
                              << "" << 0 << ""
                              << "mqtt://";
}

void TestMqttConfig::topicUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, root);
    QFETCH(QString, reasonHas);

    MqttBroker broker;
    QString parsedRoot;
    QString reason;
    QCOMPARE(parseTopicUrl(url, broker, parsedRoot, reason), reasonHas.isEmpty());
    QVERIFY2(reason.contains(reasonHas), qPrintable(reason));
    if (reasonHas.isEmpty()) {
        QCOMPARE(broker.host, host);
        QCOMPARE(int(broker.port), port);
        QCOMPARE(parsedRoot, root);
    }
}

void TestMqttConfig::passwordFile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0600") << 0600 << true;
    QTest::newRow("0644") << 0644 << false;
    QTest::newRow("0640") << 0640 << false;
    QTest::newRow("0400") << 0400 << false;
    QTest::newRow("0660") << 0660 << false;
}

void TestMqttConfig::passwordFile()
{
    QFETCH(int, mode);
    QFETCH(bool, accepted);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mqtt-password"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("s3cret pass\nsecond line\n");
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    qputenv(mqttPasswordVariable, "from the environment");

    QByteArray password = "left over";
    QString reason;
    QCOMPARE(loadMqttPassword(path, password, reason), accepted);
    if (accepted) {
        QCOMPARE(password, QByteArray("s3cret pass"));
    } else {
        QVERIFY(password.isEmpty());
        QVERIFY2(reason.contains(QStringLiteral("must be 0600")), qPrintable(reason));
        QVERIFY2(reason.contains(QString::number(mode, 8)), qPrintable(reason));
    }
    qunsetenv(mqttPasswordVariable);
}

void TestMqttConfig::passwordFromEnvironmentWithoutFile()
{
    qputenv(mqttPasswordVariable, "from the environment");
    QByteArray password;
    QString reason;
    QVERIFY(loadMqttPassword(QString(), password, reason));
    QCOMPARE(password, QByteArray("from the environment"));
    qunsetenv(mqttPasswordVariable);

    QVERIFY(!loadMqttPassword(QStringLiteral("/nonexistent/password"), password, reason));
    QVERIFY(password.isEmpty());
}

QTEST_GUILESS_MAIN(TestMqttConfig)
#include "tst_mqttconfig.moc"
