/*
 * Runs the publisher against a real Mosquitto broker and judges it by what a second client hears.
 * Before each test a fresh broker, a node list holding the sink and a listener on every topic are
 * set up; the test then starts the publisher and feeds it reports, list first. Checks poll,
 * because messages cross the network while the event loop runs. A late subscriber, which the
 * broker serves from its retained messages, shows what outlives a message. The restart tests stop
 * and start the broker under a live publisher and expect it to fill the empty broker again.
 */
#include "app/share/MqttPublisher.h"
#include "model/AlertRules.h"
#include "model/NodeList.h"
#include "model/Site.h"
#include "protocol/SensorReport.h"
#include "support/MosquittoBroker.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <ctime>
#include <memory>

namespace {
// 2026-12-16 13:03:07.123 UTC.
const qint64 sampleTime =
    QDateTime(QDate(2026, 12, 16), QTime(13, 3, 7, 123), QTimeZone::utc()).toMSecsSinceEpoch();
// Router 0x0002 under router 0x0001 under the sink; 0x1430 is an end device
// of 0x0001; 0x796F an end device of the sink.
constexpr int deepRouter = 0x0002;
constexpr int upperRouter = 0x0001;
constexpr int endDevice = 0x796F;

// Changes the zone of the whole process, so a caller saves the old value first and puts it back
// before the first check that could return early.
void setZone(const char* zone)
{
    // The environment variable alone is not enough: tzset makes the C library read it again.
    qputenv("TZ", zone);
    ::tzset();
}
} // namespace

// Qt Test runs the private slots as tests in the order declared, except init, cleanup and the
// _data slots, which it calls around them. The helpers sit under plain private so that they are
// not taken for tests.
class TestMqttPublisher : public QObject
{
    Q_OBJECT

private slots:
    void stateJson_data();
    void stateJson();

    void init();
    void cleanup();
    void statusAndStates();
    void onlyNodesWithReadings();
    void discoveryConfigs();
    void namesInStatesAndDevices();
    void discoveryAgainWhenHomeAssistantComesBack();
    void discoveryAgainOnlyForHomeAssistantOnline_data();
    void discoveryAgainOnlyForHomeAssistantOnline();
    void removalClears();
    void clearedListClearsEveryNode();
    void framesAsCut();
    void onlyWholeFramesOfTheLine();
    void alertsAsJson();
    void offlineWhenTheMonitorLeaves();
    void republishedAfterBrokerRestart();
    void reportsAcrossBrokerRestarts();

private:
    // With discovery false no Home Assistant configs are expected, only the states and the status.
    void startPublisher(bool discovery = true);
    void report(int address, int temperature, int voltageTenths, qint64 timeMs = sampleTime);
    QByteArray stateTopic(int address) const;

    // The slash and the space are deliberate: topics keep both, while the discovery ids turn each
    // into an underscore, giving lab_rig_one.
    const QByteArray root = "lab/rig one";
    std::unique_ptr<MosquittoBroker> broker;
    // The publisher is built on a reference to this list and follows its changes, so the list must
    // outlive it.
    std::unique_ptr<NodeList> list;
    std::unique_ptr<MqttPublisher> publisher;
    std::unique_ptr<MqttInbox> inbox;
};

// Each row gives the exact bytes expected, so the order of the keys and the number format are
// pinned along with the values.
void TestMqttPublisher::stateJson_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("voltageTenths");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    // POSIX zone strings count westward, so CET-1 lies one hour east of UTC: 13:03:07.123 becomes
    // 14:03:07.123 with the offset +01:00.
    QTest::newRow("router, an hour east")
        << QByteArray("CET-1") << int(NodeRole::Router) << 30 << 31 << QString()
        << QByteArray(
               R"({"address":"0x287C","parent":"0x287B","depth":2,"role":"router",)"
               R"("temperature_c":30,"voltage_v":3.1,"time":"2026-12-16T14:03:07.123+01:00"})");
    // Five and a half hours west turns 13:03 into 07:33 with the offset -05:30. Five tenths of a
    // volt must keep their leading zero, as 0.5.
    QTest::newRow("end device, west, below zero, under a volt")
        << QByteArray("XST+5:30") << int(NodeRole::EndDevice) << -7 << 5 << QString()
        << QByteArray(
               R"({"address":"0x287C","parent":"0x287B","depth":2,"role":"end-device",)"
               R"("temperature_c":-7,"voltage_v":0.5,"time":"2026-12-16T07:33:07.123-05:30"})");
    // Thirty tenths are written 3.0, not 3, and UTC gets the numeric offset +00:00 rather than a
    // Z.
    QTest::newRow("UTC, whole volts")
        << QByteArray("UTC0") << int(NodeRole::Router) << 0 << 30 << QString()
        << QByteArray(
               R"({"address":"0x287C","parent":"0x287B","depth":2,"role":"router",)"
               R"("temperature_c":0,"voltage_v":3.0,"time":"2026-12-16T13:03:07.123+00:00"})");
    // The user's name last, escaped as JSON has it.
    QTest::newRow("named")
        << QByteArray("UTC0") << int(NodeRole::Router) << 0 << 30
        << QStringLiteral("Boiler \"north\" \\ \u00E9")
        << QByteArray(R"({"address":"0x287C","parent":"0x287B","depth":2,"role":"router",)"
                      R"("temperature_c":0,"voltage_v":3.0,"time":"2026-12-16T13:03:07.123+00:00",)"
                      R"("name":"Boiler \"north\" \\ é"})");
}

// Calls the static function on a record built by hand, so neither the list nor a running publisher
// takes part in the result.
void TestMqttPublisher::stateJson()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, role);
    QFETCH(int, temperature);
    QFETCH(int, voltageTenths);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);

    const QByteArray before = qgetenv("TZ");
    setZone(zone.constData());
    NodeRecord record;
    record.address = 0x287C;
    record.parentAddress = 0x287B;
    record.depth = 2;
    record.role = NodeRole(role);
    record.temperature = temperature;
    record.voltageTenths = voltageTenths;
    const QByteArray json = MqttPublisher::stateJson(record, sampleTime, name);
    // Restored before the comparison, since a failing QCOMPARE returns at once and would leave the
    // row's zone to the tests after it.
    setZone(before.constData());
    QCOMPARE(json, expected);
}

// Runs before every test and before every data row, so no retained message or node carries over
// from one to the next.
void TestMqttPublisher::init()
{
    broker = std::make_unique<MosquittoBroker>();
    QVERIFY2(broker->start(), qPrintable(broker->error()));
    list = std::make_unique<NodeList>();
    // The window lists the sink before anything is heard.
    auto* sink = new NodeRecord;
    sink->role = NodeRole::Sink;
    list->insertOrUpdate(sink, false);
    inbox = std::make_unique<MqttInbox>();
    // Subscribed before any publisher exists, so the inbox also hears the first messages, and
    // counts of messages per topic start from nothing.
    QVERIFY(inbox->listen(*broker, "#"));
}

// The publisher goes before the list it refers to, and the broker last, so that both clients leave
// while it still runs.
void TestMqttPublisher::cleanup()
{
    publisher.reset();
    inbox.reset();
    list.reset();
    broker.reset();
}

// Returns once the client is connected. Tests call it themselves rather than init, as some need
// discovery off and one data test needs no publisher at all.
void TestMqttPublisher::startPublisher(bool discovery)
{
    MqttPublisher::Options options;
    options.topicRoot = QString::fromUtf8(root);
    options.discovery = discovery;
    // Comes back as expire_after in the discovery configs, where discoveryConfigs looks for this
    // same 45.
    options.expireAfterSeconds = 45;
    publisher = std::make_unique<MqttPublisher>(*list, options);
    // Made before start, so that the signal cannot fire unwatched.
    QSignalSpy connected(&publisher->client(), &MqttClient::connected);
    QVERIFY(publisher->start(broker->clientOptions()));
    QVERIFY(connected.wait(10000));
}

// The report brings readings and a time, while the published state also shows parent, depth and
// role. Those come from the list, so the list must know the node before the publisher is told.
void TestMqttPublisher::report(int address, int temperature, int voltageTenths, qint64 timeMs)
{
    // As the window wires them: the list first, then the publisher.
    const SensorReport r{address, temperature, voltageTenths, timeMs};
    list->applyReport(quint16(address), temperature, voltageTenths);
    publisher->noteReport(r);
}

// Address 2 gives "lab/rig one/node/0x0002/state". The 0x is added outside the upper-casing and so
// keeps its small x; the digits are padded to four.
QByteArray TestMqttPublisher::stateTopic(int address) const
{
    return root + "/node/0x" + QByteArray::number(address, 16).toUpper().rightJustified(4, '0') +
           "/state";
}

void TestMqttPublisher::statusAndStates()
{
    startPublisher();
    QTRY_COMPARE(inbox->last(root + "/status"), QByteArray("online"));
    report(deepRouter, 24, 29);
    report(endDevice, 21, 33, sampleTime + 1000);
    QTRY_VERIFY(inbox->byTopic.contains(stateTopic(endDevice)));
    QTRY_VERIFY(inbox->byTopic.contains(stateTopic(deepRouter)));

    const QJsonObject router =
        QJsonDocument::fromJson(inbox->last(stateTopic(deepRouter))).object();
    QCOMPARE(router.value("address").toString(), QStringLiteral("0x0002"));
    QCOMPARE(router.value("parent").toString(), QStringLiteral("0x0001"));
    QCOMPARE(router.value("depth").toInt(), 2);
    QCOMPARE(router.value("role").toString(), QStringLiteral("router"));
    QCOMPARE(router.value("temperature_c").toInt(), 24);
    QCOMPARE(router.value("voltage_v").toDouble(), 2.9);
    // The text carries its own offset, so turning it back into milliseconds gives the same number
    // whatever zone the test runs in.
    QCOMPARE(QDateTime::fromString(router.value("time").toString(), Qt::ISODateWithMs)
                 .toMSecsSinceEpoch(),
             sampleTime);
    const QJsonObject device = QJsonDocument::fromJson(inbox->last(stateTopic(endDevice))).object();
    QCOMPARE(device.value("role").toString(), QStringLiteral("end-device"));
    QCOMPARE(device.value("parent").toString(), QStringLiteral("0x0000"));

    // A newcomer finds the status and the latest state of each node retained.
    report(deepRouter, 25, 28, sampleTime + 2000);
    // The second state has to be out before the newcomer subscribes, or the broker could still be
    // holding the first one.
    QTRY_COMPARE(
        QJsonDocument::fromJson(inbox->last(stateTopic(deepRouter)))["temperature_c"].toInt(), 25);
    MqttInbox newcomer;
    QVERIFY(newcomer.listen(*broker, root + "/#"));
    // Three topics: the status and two states. The discovery configs lie outside this root and are
    // not counted.
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.byTopic.size() >= 3, 10000);
    QCOMPARE(newcomer.last(root + "/status"), QByteArray("online"));
    QVERIFY(newcomer.retained(root + "/status"));
    QCOMPARE(newcomer.last(stateTopic(deepRouter)), inbox->last(stateTopic(deepRouter)));
    QVERIFY(newcomer.retained(stateTopic(deepRouter)));
    // The router has published two states by now; one message here shows that the later one
    // replaced the earlier in the broker.
    QCOMPARE(newcomer.all(stateTopic(deepRouter)).size(), 1);
}

void TestMqttPublisher::onlyNodesWithReadings()
{
    startPublisher();
    // The sink and the placeholder 0x0001 come with the report, without readings.
    report(deepRouter, 24, 29);
    QTRY_VERIFY(inbox->byTopic.contains(stateTopic(deepRouter)));
    // The list holds the sink, 0x0001 and 0x0002 at this point, but only the last has readings and
    // thus a state.
    QCOMPARE(inbox->topicsHolding(root + "/node/"), QList<QByteArray>{stateTopic(deepRouter)});

    // A router kept silent for its children has no readings left to show.
    list->emptyRouter(list->indexOfAddress(deepRouter));
    // An empty retained payload is how MQTT deletes a retained message. The inbox sees it as an
    // empty last payload, and topicsHolding then leaves the topic out.
    QTRY_COMPARE(inbox->last(stateTopic(deepRouter)), QByteArray());
    QVERIFY(inbox->topicsHolding(root + "/node/").isEmpty());
}

void TestMqttPublisher::discoveryConfigs()
{
    startPublisher();
    report(deepRouter, 24, 29);
    // The id joins the cleaned topic root and the four hex digits without 0x. It makes up the
    // topic, the unique ids and the device identifier alike.
    const QByteArray prefix = "homeassistant/sensor/lumenwick_lab_rig_one_0002/";
    QTRY_COMPARE(inbox->topicsHolding("homeassistant/"),
                 (QList<QByteArray>{prefix + "temperature/config", prefix + "voltage/config"}));

    // The object name serves three times: in the topic, as the end of the unique id and as the
    // device class. The field is the key that the state's JSON uses for the same reading.
    struct Expected
    {
        const char* object;
        const char* unit;
        const char* field;
    };
    for (const Expected& e : {Expected{"temperature", "\u00B0C", "temperature_c"},
                              Expected{"voltage", "V", "voltage_v"}}) {
        const QByteArray topic = prefix + e.object + "/config";
        const QJsonObject config = QJsonDocument::fromJson(inbox->last(topic)).object();
        QCOMPARE(config.value("unique_id").toString(),
                 QStringLiteral("lumenwick_lab_rig_one_0002_") + e.object);
        QCOMPARE(config.value("state_topic").toString(), QString::fromUtf8(stateTopic(deepRouter)));
        // Home Assistant picks the reading out of the state by this template, such as {{
        // value_json.voltage_v }}, so it has to match a key that stateJson writes.
        QCOMPARE(config.value("value_template").toString(),
                 QStringLiteral("{{ value_json.%1 }}").arg(e.field));
        QCOMPARE(config.value("unit_of_measurement").toString(), QString::fromUtf8(e.unit));
        QCOMPARE(config.value("device_class").toString(), QString::fromLatin1(e.object));
        QCOMPARE(config.value("availability_topic").toString(),
                 QString::fromUtf8(root + "/status"));
        QCOMPARE(config.value("payload_available").toString(), QStringLiteral("online"));
        QCOMPARE(config.value("payload_not_available").toString(), QStringLiteral("offline"));
        QCOMPARE(config.value("expire_after").toInt(), 45);
        // Both configs carry the same identifier, which makes Home Assistant show the two sensors
        // as one device.
        const QJsonObject device = config.value("device").toObject();
        QCOMPARE(device.value("identifiers").toArray().first().toString(),
                 QStringLiteral("lumenwick_lab_rig_one_0002"));
        QVERIFY(!device.value("name").toString().isEmpty());
    }
    MqttInbox newcomer;
    QVERIFY(newcomer.listen(*broker, "homeassistant/#"));
    QTRY_COMPARE(newcomer.byTopic.size(), 2);
    QVERIFY(newcomer.retained(prefix + "temperature/config"));
    QCOMPARE(newcomer.last(prefix + "voltage/config"), inbox->last(prefix + "voltage/config"));

    // Once per node, not per report.
    report(deepRouter, 25, 29, sampleTime + 1000);
    // The second state tells that the second report has gone through, so the config count is not
    // read too early.
    QTRY_COMPARE(inbox->all(stateTopic(deepRouter)).size(), 2);
    QCOMPARE(inbox->all(prefix + "voltage/config").size(), 1);
}

void TestMqttPublisher::namesInStatesAndDevices()
{
    startPublisher();
    Site site;
    site.setName(deepRouter, QStringLiteral("Boiler room"));
    publisher->setSite(&site);
    report(deepRouter, 24, 29);
    report(endDevice, 21, 33);
    const QByteArray config = "homeassistant/sensor/lumenwick_lab_rig_one_0002/voltage/config";
    // Can be polled before the config is in: a payload that is no JSON gives an undefined value
    // and thus an empty name, which simply compares unequal.
    const auto deviceName = [&](const QByteArray& topic) {
        return QJsonDocument::fromJson(inbox->last(topic))["device"]["name"].toString();
    };
    QTRY_COMPARE(deviceName(config), QStringLiteral("Boiler room"));
    // Awaited first because the check for a missing name would also hold if no state had arrived
    // yet.
    QTRY_VERIFY(inbox->byTopic.contains(stateTopic(endDevice)));
    QCOMPARE(QJsonDocument::fromJson(inbox->last(stateTopic(deepRouter)))["name"].toString(),
             QStringLiteral("Boiler room"));
    // A node without a name has no "name", and its device is named by its address.
    QVERIFY(!QJsonDocument::fromJson(inbox->last(stateTopic(endDevice))).object().contains("name"));
    QCOMPARE(deviceName("homeassistant/sensor/lumenwick_lab_rig_one_796F/voltage/config"),
             QStringLiteral("Lumenwick node 0x796F"));

    // Renamed: the state and the device follow without waiting for a report.
    site.setName(deepRouter, QStringLiteral("Boiler room north"));
    QTRY_COMPARE(deviceName(config), QStringLiteral("Boiler room north"));
    QTRY_COMPARE(QJsonDocument::fromJson(inbox->last(stateTopic(deepRouter)))["name"].toString(),
                 QStringLiteral("Boiler room north"));
}

void TestMqttPublisher::discoveryAgainWhenHomeAssistantComesBack()
{
    startPublisher();
    report(endDevice, 21, 33);
    const QByteArray config = "homeassistant/sensor/lumenwick_lab_rig_one_796F/voltage/config";
    // The first config must be in before the status messages go out, so that the second one can be
    // put down to them.
    QTRY_COMPARE(inbox->all(config).size(), 1);
    inbox->client().publish("homeassistant/status", "offline", 1, false);
    inbox->client().publish("homeassistant/status", "online", 1, false);
    QTRY_COMPARE(inbox->all(config).size(), 2);
    QCOMPARE(inbox->all(config).first(), inbox->all(config).last());
}

// Only the exact topic with the exact payload, and discovery on, may bring the configs again; each
// other row changes one of these.
void TestMqttPublisher::discoveryAgainOnlyForHomeAssistantOnline_data()
{
    QTest::addColumn<QByteArray>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("discovery");
    QTest::addColumn<bool>("resent");

    QTest::newRow("online") << QByteArray("homeassistant/status") << QByteArray("online") << true
                            << true;
    QTest::newRow("offline") << QByteArray("homeassistant/status") << QByteArray("offline") << true
                             << false;
    QTest::newRow("online, another topic")
        << QByteArray("elsewhere/status") << QByteArray("online") << true << false;
    // This topic also ends in /status and carries the same payload, so a match by ending alone
    // would be caught here. The root is set at construction and is ready although data functions
    // run before init.
    QTest::newRow("online, the monitor's own status")
        << QByteArray(root + "/status") << QByteArray("online") << true << false;
    QTest::newRow("online, other spelling")
        << QByteArray("homeassistant/status") << QByteArray("Online") << true << false;
    QTest::newRow("online, discovery off")
        << QByteArray("homeassistant/status") << QByteArray("online") << false << false;
}

void TestMqttPublisher::discoveryAgainOnlyForHomeAssistantOnline()
{
    QFETCH(QByteArray, topic);
    QFETCH(QByteArray, payload);
    QFETCH(bool, discovery);
    QFETCH(bool, resent);

    startPublisher(discovery);
    report(endDevice, 21, 33);
    QTRY_VERIFY(!inbox->all(stateTopic(endDevice)).isEmpty());
    const QByteArray config = "homeassistant/sensor/lumenwick_lab_rig_one_796F/voltage/config";
    // Gives the number of configs received up to this round. The mark's payload is the round
    // number, so the mark of an earlier round cannot end the wait.
    const auto configsAfter = [&](int round) {
        // The publisher's own messages arrive in order: once its mark of the
        // round is in, so is any config it sent before.
        const QByteArray mark = QByteArray::number(round);
        publisher->client().publish("test/mark", mark, 1, false);
        // QTRY_COMPARE leaves by a plain return, which a lambda returning a number cannot contain,
        // hence the inner one. A failure then yields -1, which matches no expected count.
        [&] { QTRY_COMPARE(inbox->last("test/mark"), mark); }();
        return QTest::currentTestFailed() ? qsizetype(-1) : inbox->all(config).size();
    };
    const qsizetype first = configsAfter(0);
    QCOMPARE(first, discovery ? 1 : 0);

    // Twice, the count checked after each.
    for (int round = 1; round <= 2; ++round) {
        // Emitted directly, so the payload reaches the publisher's handler even on a topic its
        // client may not subscribe to, and without waiting for the broker.
        emit publisher->client().messageReceived(topic, payload, false);
        // For the row that resends, the count goes 1, 2, 3. With another topic or payload it stays
        // at 1, and with discovery off at 0.
        QCOMPARE(configsAfter(round), first + (resent ? round : 0));
    }
}

void TestMqttPublisher::removalClears()
{
    startPublisher();
    report(endDevice, 21, 33);
    report(deepRouter, 24, 29);
    const QByteArray config = "homeassistant/sensor/lumenwick_lab_rig_one_796F/temperature/config";
    // The config has to be out before the node is removed, so that there is something to clear.
    QTRY_VERIFY(!inbox->last(config).startsWith("<"));
    QVERIFY(list->removeNode(list->indexOfAddress(endDevice)));
    QTRY_COMPARE(inbox->last(stateTopic(endDevice)), QByteArray());
    QTRY_COMPARE(inbox->last(config), QByteArray());

    // Nothing of it is left retained; the other node stays.
    MqttInbox newcomer;
    QVERIFY(newcomer.listen(*broker, "#"));
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.byTopic.size() >= 4, 10000); // status, state and two configs
    QVERIFY(!newcomer.byTopic.contains(stateTopic(endDevice)));
    QVERIFY(!newcomer.byTopic.contains(config));
    QVERIFY(newcomer.byTopic.contains(stateTopic(deepRouter)));
}

// Discovery is off, so clearing must not touch the Home Assistant topics either: even an unneeded
// clearing there is kept out of the final check only if it is empty.
void TestMqttPublisher::clearedListClearsEveryNode()
{
    startPublisher(false);
    report(endDevice, 21, 33);
    report(deepRouter, 24, 29);
    QTRY_COMPARE(inbox->topicsHolding(root + "/node/").size(), 2);
    list->clearNodes();
    QTRY_VERIFY(inbox->topicsHolding(root + "/node/").isEmpty());
    QVERIFY(inbox->topicsHolding("homeassistant/").isEmpty());
}

void TestMqttPublisher::framesAsCut()
{
    startPublisher();
    // The length is given because the frame ends in a zero byte, which the constructor would
    // otherwise take for the end of the string.
    const QByteArray frame("\x02\x44\x81\x7C\x28\x1E\x1F\x00", 8);
    publisher->publishFrame(frame);
    QTRY_COMPARE(inbox->last(root + "/frames"), frame);
    QVERIFY(!inbox->retained(root + "/frames"));
}

void TestMqttPublisher::onlyWholeFramesOfTheLine()
{
    startPublisher();
    const auto cut = [](LineCut::Status status, const QByteArray& bytes) {
        LineCut c;
        c.status = status;
        c.bytes = bytes;
        return c;
    };
    const QByteArray report("\x02\x44\x81\x7C\x28\x1E\x1F\x00", 8);
    const QByteArray unknown("\x02\x00\x77\x77\x00", 5);
    // A cut that must be published comes last. Messages arrive in order, so a damaged or dropped
    // cut let through before it would show up in the list compared below.
    publisher->publishCut(cut(LineCut::BadFcs, QByteArray("\x02\x44\x81\x7C\x28\x1E\x1F\x55", 8)));
    publisher->publishCut(cut(LineCut::Ok, report));
    publisher->publishCut(cut(LineCut::Dropped, QByteArray("\x13\x37", 2)));
    publisher->publishCut(cut(LineCut::Unknown, unknown));
    QTRY_COMPARE(inbox->all(root + "/frames").size(), 2);
    QCOMPARE(inbox->all(root + "/frames"), (QList<QByteArray>{report, unknown}));
}

void TestMqttPublisher::alertsAsJson()
{
    startPublisher();
    const QByteArray before = qgetenv("TZ");
    // The alert's time is written in local time, so the zone is held over both publish calls and
    // put back before any check can return.
    setZone("CET-1");
    // Quotes and a backslash in the text must not break the JSON.
    const Alert lost{AlertKind::NodeLost, 0x0FC2, sampleTime,
                     QStringLiteral("Node \"0x0FC2\" lost\\")};
    const Alert low{AlertKind::LowVoltage, 0x287C, sampleTime + 1,
                    QStringLiteral("Node 0x287C: low supply voltage, 2.3 V.")};
    publisher->publishAlert(lost);
    publisher->publishAlert(low);
    setZone(before.constData());

    const QByteArray topic = root + "/alert";
    QTRY_COMPARE(inbox->all(topic).size(), 2);
    // One millisecond after the sample time, one hour east: 13:03:07.123 UTC becomes
    // 14:03:07.124+01:00.
    QCOMPARE(inbox->all(topic).at(1),
             QByteArray(R"({"kind":"low-voltage","address":"0x287C",)"
                        R"("time":"2026-12-16T14:03:07.124+01:00",)"
                        R"("text":"Node 0x287C: low supply voltage, 2.3 V."})"));
    QJsonParseError error;
    const QJsonObject first = QJsonDocument::fromJson(inbox->all(topic).at(0), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(first.value("kind").toString(), QStringLiteral("node-lost"));
    QCOMPARE(first.value("address").toString(), QStringLiteral("0x0FC2"));
    QCOMPARE(first.value("text").toString(), lost.text);
    QVERIFY(!inbox->retained(topic));
}

void TestMqttPublisher::offlineWhenTheMonitorLeaves()
{
    startPublisher();
    QTRY_COMPARE(inbox->last(root + "/status"), QByteArray("online"));
    publisher.reset();
    QTRY_COMPARE(inbox->last(root + "/status"), QByteArray("offline"));
}

void TestMqttPublisher::republishedAfterBrokerRestart()
{
    startPublisher();
    report(endDevice, 21, 33);
    report(deepRouter, 24, 29);
    QTRY_COMPARE(inbox->topicsHolding(root + "/node/").size(), 2);

    // Watches from before the stop; the connection made by startPublisher is already past, so a
    // signal here means a new one.
    QSignalSpy reconnected(&publisher->client(), &MqttClient::connected);
    broker->stop(); // it keeps nothing across a restart
    QVERIFY2(broker->start(), qPrintable(broker->error()));
    QVERIFY(reconnected.wait(15000));

    MqttInbox newcomer;
    QVERIFY(newcomer.listen(*broker, "#"));
    // No report follows the restart, so all seven messages must come from what the publisher still
    // knows.
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.byTopic.size() >= 7, 10000); // status, 2 states, 4 configs
    QCOMPARE(newcomer.last(root + "/status"), QByteArray("online"));
    QCOMPARE(newcomer.last(stateTopic(deepRouter)), inbox->last(stateTopic(deepRouter)));
    QCOMPARE(newcomer.topicsHolding("homeassistant/sensor/").size(), 4);
}

// 74 reports a second through broker restarts: every state published while
// both ends are connected arrives, and after each restart the broker holds
// each node's latest state. LSM_MQTT_LONG_RUN=1 runs the full ten minutes with
// a restart every minute; the suite runs two short rounds.
void TestMqttPublisher::reportsAcrossBrokerRestarts()
{
    const bool longRun = qEnvironmentVariableIsSet("LSM_MQTT_LONG_RUN");
    const int rounds = longRun ? 10 : 2;
    const int roundMs = longRun ? 60000 : 1500;

    startPublisher();
    // Twenty addresses, taken in turn by the feed. Even the short round of 1.5 seconds goes
    // through them several times, so every node has a record and a time before the first restart.
    QList<int> addresses;
    for (int k = 0; k < 6; ++k)
        addresses.append(1 + k * 5181); // the sink's routers
    for (int k = 0; k < 14; ++k)
        addresses.append(endDevice + k); // and its end devices

    // Each report a state of its own: the time tells them apart.
    QHash<int, qint64> lastTime;
    // Payloads sent while both ends were connected. A set is enough, as the times make each
    // payload unique.
    QSet<QByteArray> expected;
    qsizetype followed = 0;
    // True from when the listener hears the status online until the round is closed. States sent
    // outside it may be lost on the way and are not expected.
    bool window = false;
    qint64 sent = 0;
    QTimer feed;
    // The default coarse timer may be off by five percent, which matters at an interval of 13 ms.
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1000 / 74);
    connect(&feed, &QTimer::timeout, this, [&] {
        const int address = addresses[int(sent % addresses.size())];
        const qint64 time = sampleTime + sent++;
        // The counter has already moved on: the first report has the time offset 0 but reads 1
        // degree and 26 tenths. Temperatures run from 0 to 59, voltages from 25 to 33 tenths.
        report(address, int(sent % 60), 25 + int(sent % 9), time);
        lastTime.insert(address, time);
        if (window && publisher->client().isConnected())
            expected.insert(MqttPublisher::stateJson(*list->recordOf(address), time));
    });
    QSet<QByteArray> received;
    // Listens to the client itself, beside the inbox, to gather the payloads of all nodes in one
    // set.
    connect(&inbox->client(), &MqttClient::messageReceived, this,
            [&](const QByteArray& topic, const QByteArray& payload) {
                if (topic.endsWith("/state"))
                    received.insert(payload);
                // Hearing the status proves the listener is subscribed again.
                if (topic == root + "/status" && payload == "online")
                    window = true;
            });
    // Builds what the broker should hold from the list and the time of each node's last report.
    // The feed has to be stopped meanwhile, or the answer is outdated at once.
    const auto latestStates = [&] {
        QHash<QByteArray, QByteArray> states;
        for (int address : std::as_const(addresses))
            states.insert(stateTopic(address),
                          MqttPublisher::stateJson(*list->recordOf(address), lastTime[address]));
        return states;
    };
    const auto holds = [&](const MqttInbox& box, const QHash<QByteArray, QByteArray>& states) {
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            if (box.last(it.key()) != it.value())
                return false;
        return true;
    };

    feed.start();
    // With two rounds the body runs three times: passes 0 and 1 carry load and end in a restart,
    // pass 2 only checks the last restart and leaves.
    for (int round = 0; round <= rounds; ++round) {
        QTRY_VERIFY_WITH_TIMEOUT(window && publisher->client().isConnected(), 15000);
        if (round > 0) {
            // Just reconnected: the broker, which kept nothing, holds the latest
            // state of every node, including those heard while it was away.
            feed.stop();
            const QHash<QByteArray, QByteArray> states = latestStates();
            QTRY_VERIFY_WITH_TIMEOUT(holds(*inbox, states), 10000);
            MqttInbox newcomer;
            // The plus stands for exactly one topic level, here the node's address.
            QVERIFY(newcomer.listen(*broker, root + "/node/+/state"));
            QTRY_VERIFY_WITH_TIMEOUT(holds(newcomer, states), 10000);
            if (round == rounds)
                break;
            feed.start();
        }
        QTest::qWait(roundMs); // the load runs meanwhile
        // An empty set is contained in any other, so without this the check below could pass
        // having followed nothing.
        QVERIFY(!expected.isEmpty());
        // Closed before the wait, since the feed keeps running and would go on adding to the
        // expected states. The status heard after the restart opens it again.
        window = false;
        // A subset test: received may hold more, such as states sent before the window opened or
        // after it closed.
        QTRY_VERIFY_WITH_TIMEOUT(received.contains(expected), 10000);
        // Each round's states are checked, then forgotten, so that the test's
        // own bookkeeping stays bounded over the long run.
        followed += expected.size();
        expected.clear();
        received.clear();
        inbox->forgetAllButLatest();
        broker->stop();
        QVERIFY2(broker->start(), qPrintable(broker->error()));
    }
    qInfo("%lld reports, %lld states followed", sent, qint64(followed));
}

// Written out instead of QTEST_MAIN because the time limit has to be in the environment before the
// tests run. A limit the user has set is kept; otherwise it is 1200000 ms, twenty minutes.
int main(int argc, char** argv)
{
    // The full long run takes ten minutes; Qt Test stops a function after five.
    if (qEnvironmentVariableIsSet("LSM_MQTT_LONG_RUN") &&
        !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1200000");
    QCoreApplication app(argc, argv);
    TestMqttPublisher test;
    // QTEST_MAIN would do this itself.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mqttpublisher.moc"
