/*
 * Turns changes in a node list into MQTT messages. List signals and noteReport() collect addresses
 * in changed, and a timer passes them to publishNode(), which sends a node's state or has
 * clearNode() empty it. The set published holds the nodes sent over this connection, while
 * clearLater holds those that went while there was none. Each new connection runs publishAll(),
 * which works off clearLater and then sends the list afresh. A state needs both a record from the
 * list and a time from heardAt, so noteReport() must be fed for anything to appear.
 */
#include "app/share/MqttPublisher.h"

#include "model/AlertRules.h"
#include "model/NodeList.h"
#include "model/Settings.h"
#include "model/Site.h"
#include "protocol/SensorReport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdio>
#include <utility>

namespace {
// These two words are shared: the status topic carries them, the discovery configs name them as
// the availability payloads, and handleMessage() compares Home Assistant's own status with the
// first. Changing one changes all of these.
const QByteArray online = QByteArrayLiteral("online");
const QByteArray offline = QByteArrayLiteral("offline");
// States and configs must not be lost; frames are many and only for live views.
constexpr int reliable = 1;
constexpr int frameQos = 0;

// The mask keeps 16 bits, so the text has exactly four digits and, with "0x" and the end mark,
// takes 7 of the 8 bytes. 10364 gives "0x287C".
QByteArray hexAddress(int address)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(address) & 0xFFFFu);
    return QByteArray(text);
}

// Local time with its offset from UTC and in ms, as Home Assistant and people read it.
QByteArray isoTime(qint64 timeMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs);
    const int offset = local.offsetFromUtc();
    // The sign is taken from the offset itself and the digits from its absolute value, so that
    // offsets within an hour west keep their minus: -1800 s is 30 minutes and gives "-00:30",
    // -12600 s gives "-03:30".
    const int offsetMinutes = qAbs(offset) / 60;
    char time[48];
    std::snprintf(time, sizeof time, "%s%c%02d:%02d",
                  local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1().constData(),
                  offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return QByteArray(time);
}

// One JSON string, quoted and escaped.
QByteArray jsonString(const QString& text)
{
    // A QJsonDocument holds an array or an object, not a bare string, so the text goes in as the
    // one element of an array and the brackets are cut off again: ["a"] becomes "a" with its
    // quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// One Home Assistant sensor read out of the node's state. The field must be spelled as the key in
// stateJson(), since the sensor's template looks it up there; objectId ends the unique id and is a
// level of the config topic.
struct SensorKind
{
    const char* objectId;
    const char* name;
    const char* field;
    const char* unit;
    const char* deviceClass;
};

// publishDiscovery() and clearDiscovery() both walk this table, so what one announces the other
// can take back. A config retained under an objectId that is no longer listed would not be
// cleared.
const SensorKind sensorKinds[] = {
    {"temperature", "Temperature", "temperature_c", "\u00B0C", "temperature"},
    {"voltage", "Voltage", "voltage_v", "V", "voltage"},
};
} // namespace

MqttPublisher::MqttPublisher(const NodeList& nodes, const Options& options, QObject* parent)
    : QObject(parent), list(nodes), opts(options)
{
    rootTopic = opts.topicRoot.toUtf8();
    statusTopic = rootTopic + "/status";
    framesTopic = rootTopic + "/frames";
    alertTopic = rootTopic + "/alert";
    homeAssistantStatus = opts.discoveryPrefix.toUtf8() + "/status";

    // With an interval of 0 the timer fires once the event loop is reached again, so a burst of
    // signals ends in a single publishChanged().
    publishTimer.setSingleShot(true);
    publishTimer.setInterval(0);
    connect(&publishTimer, &QTimer::timeout, this, &MqttPublisher::publishChanged);
    connect(&list, &NodeList::nodeAdded, this, &MqttPublisher::markChanged);
    connect(&list, &NodeList::valuesChanged, this, &MqttPublisher::markChanged);
    connect(&list, &NodeList::nodeRemoved, this, &MqttPublisher::clearNode);
    connect(&list, &NodeList::cleared, this, [this] {
        // A copy, because clearNode() takes addresses out of published during the loop.
        const QSet<int> gone = published;
        for (int address : gone)
            clearNode(address);
        // Nodes that were heard but never published are not in the loop above, so their times are
        // dropped here.
        heardAt.clear();
    });
    connect(&mqtt, &MqttClient::connected, this, &MqttPublisher::publishAll);
    connect(&mqtt, &MqttClient::messageReceived, this, &MqttPublisher::handleMessage);
    // Only the discovery configs are sent in answer to this topic, so without discovery there is
    // no need to listen to it.
    if (opts.discovery)
        mqtt.subscribe(homeAssistantStatus, reliable);
}

MqttPublisher::~MqttPublisher()
{
    // A broker sends the last will only when a connection breaks off, not after a clean
    // disconnect, so a normal end has to say offline itself.
    if (mqtt.isConnected())
        mqtt.publish(statusTopic, offline, reliable, true);
}

bool MqttPublisher::start(MqttClient::Options clientOptions)
{
    // The will travels in the MQTT connect packet and so must be set before the client starts. Any
    // will the caller put in is replaced, in this copy only. It is retained so that it takes the
    // place of the retained online.
    clientOptions.willTopic = statusTopic;
    clientOptions.willPayload = offline;
    clientOptions.willQos = reliable;
    clientOptions.willRetain = true;
    return mqtt.start(clientOptions);
}

QString MqttPublisher::defaultTopicRoot(const QString& portName)
{
    // Just the last part of the path is used, as its slashes would become topic levels:
    // "/dev/ttyACM0" gives "lumenwick/ttyACM0".
    return QStringLiteral("lumenwick/") + QFileInfo(portName).fileName();
}

QByteArray MqttPublisher::stateJson(const NodeRecord& record, qint64 timeMs, const QString& name)
{
    // The voltage is written from whole tenths, without floating point: 33 gives 3.3. The sign is
    // set apart because -5 / 10 is 0 and would lose it; -5 gives -0.5.
    const int tenths = record.voltageTenths;
    char json[256];
    // Each value here has a bounded length and the whole stays below the buffer's 256 bytes. The
    // name has no such bound and is therefore added afterwards, outside the buffer.
    std::snprintf(json, sizeof json,
                  "{\"address\":\"%s\",\"parent\":\"%s\",\"depth\":%d,\"role\":\"%s\","
                  "\"temperature_c\":%d,\"voltage_v\":%s%d.%d,\"time\":\"%s\"}",
                  hexAddress(record.address).constData(),
                  hexAddress(record.parentAddress).constData(), record.depth,
                  record.role == NodeRole::EndDevice ? "end-device" : "router", record.temperature,
                  tenths < 0 ? "-" : "", qAbs(tenths) / 10, qAbs(tenths) % 10,
                  isoTime(timeMs).constData());
    QByteArray state(json);
    if (!name.isEmpty()) {
        // The closing brace is taken off, the escaped name appended as one more member and the
        // brace put back.
        state.chop(1);
        state += ",\"name\":" + jsonString(name) + '}';
    }
    return state;
}

QString MqttPublisher::deviceName(int address, const QString& name)
{
    return name.isEmpty()
               ? QStringLiteral("Lumenwick node %1").arg(QLatin1String(hexAddress(address)))
               : name;
}

void MqttPublisher::setSite(const Site* names)
{
    // Without this the former site's changes would go on marking nodes, and setting the same site
    // twice would connect it twice. Null is allowed: states then carry no name and devices are
    // called by their address.
    if (site)
        disconnect(site, nullptr, this, nullptr);
    site = names;
    if (!site)
        return;
    // The device's name is in its discovery config, which is sent anew.
    connect(site, &Site::changed, this, [this](int address) {
        // Once out of published, the node counts as new to publishNode(), which then sends the
        // config along with the state.
        published.remove(address);
        markChanged(address);
    });
    connect(site, &Site::replaced, this, [this] {
        // The exchange empties published before the loop, which walks the old contents.
        for (int address : std::exchange(published, {}))
            markChanged(address);
    });
}

QByteArray MqttPublisher::alertJson(const Alert& alert)
{
    // By hand rather than through QJsonObject, which would sort the keys.
    const QByteArray text = jsonString(alert.text);
    // Only the text is escaped. The kind and the address go between the quotes as they are, so
    // neither may contain a quote or a backslash.
    return "{\"kind\":\"" + alert.kindName().toLatin1() + "\",\"address\":\"" +
           Alert::addressText(alert.address).toLatin1() + "\",\"time\":\"" + isoTime(alert.timeMs) +
           "\",\"text\":" + text + '}';
}

void MqttPublisher::publishAlert(const Alert& alert)
{
    // An alert is news of its moment: not retained, and lost while the broker is away.
    if (mqtt.isConnected())
        mqtt.publish(alertTopic, alertJson(alert), reliable, false);
}

QString MqttPublisher::discoveryNodeId(const QString& topicRoot, int address)
{
    // The root "lab/rig" with address 0x287C gives "lumenwick_lab_rig_287C"; mid(2) drops the
    // "0x". The test against 128 is needed because isLetterOrNumber() also accepts letters outside
    // ASCII.
    QString id = QStringLiteral("lumenwick_");
    for (QChar c : topicRoot)
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == '_' || c == '-' ? c : QChar('_');
    return id + QLatin1Char('_') + QString::fromLatin1(hexAddress(address).mid(2));
}

bool MqttPublisher::fromSettings(const QString& portName, Options& options,
                                 MqttClient::Options& clientOptions, QString& reason,
                                 const QString& brokerUrl, const QString& topicRoot)
{
    // Callers tell "no broker set" from a real failure by the empty reason, so text left from an
    // earlier call must not remain. After a false return the options may be partly filled.
    reason.clear();
    const QString url = brokerUrl.isEmpty() ? Settings::mqttBrokerUrl() : brokerUrl;
    if (url.isEmpty())
        return false;
    if (!parseBrokerUrl(url, clientOptions.broker, reason))
        return false;
    // The root given by the caller comes first, then the stored one, then one made from the port's
    // name. The check below covers whichever was taken.
    options.topicRoot = topicRoot.isEmpty() ? Settings::mqttTopicRoot() : topicRoot;
    if (options.topicRoot.isEmpty())
        options.topicRoot = defaultTopicRoot(portName);
    if (!validateTopicRoot(options.topicRoot, reason))
        return false;
    options.discovery = Settings::value(Settings::Key::MqttDiscovery).toBool();
    options.discoveryPrefix = Settings::value(Settings::Key::MqttDiscoveryPrefix).toString();
    // The prefix begins topics just as the root does and meets the same rules. With discovery off
    // it is not used, so a bad one does not stop publishing.
    if (options.discovery && !validateTopicRoot(options.discoveryPrefix, reason)) {
        reason = tr("Discovery prefix: %1").arg(reason);
        return false;
    }
    options.expireAfterSeconds = Settings::nodeTimeout();
    clientOptions.user = Settings::value(Settings::Key::MqttUser).toString();
    clientOptions.caFile = Settings::value(Settings::Key::MqttCaFile).toString();
    return loadMqttPassword(Settings::value(Settings::Key::MqttPasswordFile).toString(),
                            clientOptions.password, reason);
}

QString MqttPublisher::setupKey(const Options& options, const MqttClient::Options& clientOptions)
{
    const MqttBroker& broker = clientOptions.broker;
    // The zero character keeps neighbouring fields apart: user "ab" with file "c" must not give
    // the same key as "a" with "bc". The prefix counts only with discovery on, so editing an
    // unused one does not force a new connection.
    return QStringList{broker.tls ? "mqtts" : "mqtt",
                       broker.host,
                       QString::number(broker.port),
                       clientOptions.user,
                       clientOptions.caFile,
                       options.topicRoot,
                       options.discovery ? options.discoveryPrefix : QString(),
                       QString::number(options.expireAfterSeconds)}
        .join(QChar(0));
}

void MqttPublisher::noteReport(const SensorReport& report)
{
    // A later report replaces the time. Until there is one, publishNode() holds the node back even
    // if the list has it, and the mark set here brings it up again.
    heardAt.insert(report.address, report.timeMs);
    markChanged(report.address);
}

void MqttPublisher::publishFrame(const QByteArray& rawFrame)
{
    if (mqtt.isConnected())
        mqtt.publish(framesTopic, rawFrame, frameQos, false);
}

void MqttPublisher::publishCut(const LineCut& cut)
{
    // A frame the program cannot read is still one the remote's health counts.
    if (cut.status == LineCut::Ok || cut.status == LineCut::Unknown)
        publishFrame(cut.bytes);
}

void MqttPublisher::markChanged(int address)
{
    // An address marked several times before the timer fires is published once, with the values it
    // has by then.
    changed.insert(address);
    if (!publishTimer.isActive())
        publishTimer.start();
}

void MqttPublisher::publishChanged()
{
    // Taken out before the connection is checked, so changes made while disconnected are dropped
    // here; publishAll() sends the current values later. The copy also lets clearNode() alter
    // changed during the loop.
    const QSet<int> due = std::exchange(changed, {});
    if (!mqtt.isConnected())
        return;
    for (int address : due)
        publishNode(address);
}

void MqttPublisher::publishAll()
{
    changed.clear();
    // Replaces the retained offline that the last will or an earlier end may have left.
    mqtt.publish(statusTopic, online, reliable, true);
    // Must come before the nodes are published: one that went and came back while disconnected is
    // cleared first and then gets its new state. The other way round, the fresh state would be
    // erased.
    const QSet<int> gone = std::exchange(clearLater, {});
    for (int address : gone)
        clearNode(address);
    // Emptied so that publishNode() sends the discovery configs again too, not just the states.
    published.clear();
    NodeRecord* record = nullptr;
    for (int index = 0; list.nodeAt(index, record); ++index)
        publishNode(record->address);
}

bool MqttPublisher::hasReadings(const NodeRecord* record)
{
    // Null counts as no readings, so publishNode() can pass on what recordOf() gives without a
    // check of its own.
    return record && (record->role == NodeRole::Router || record->role == NodeRole::EndDevice);
}

void MqttPublisher::publishNode(int address)
{
    const NodeRecord* record = list.recordOf(address);
    const auto heard = heardAt.constFind(address);
    // The state carries the time of the last report, so a record without one is not sent. A node
    // that was published and no longer qualifies is cleared; one that never was needs nothing.
    if (!hasReadings(record) || heard == heardAt.cend()) {
        if (published.contains(address))
            clearNode(address);
        return;
    }
    const QString name = site ? site->name(address) : QString();
    mqtt.publish(stateTopic(address), stateJson(*record, *heard, name), reliable, true);
    // The state goes out with every change, the configs only the first time on a connection or
    // after the site's names changed.
    if (!published.contains(address)) {
        published.insert(address);
        if (opts.discovery)
            publishDiscovery(address, *record);
    }
}

void MqttPublisher::clearNode(int address)
{
    changed.remove(address);
    // A node still in the list, such as a silent router kept as a placeholder, keeps its time. For
    // one that is gone it is forgotten, so that a return waits for a new report.
    if (!list.recordOf(address))
        heardAt.remove(address);
    // Nothing can be sent now, so the address is kept for publishAll(), but only if the broker was
    // given a state to clear.
    if (!mqtt.isConnected()) {
        if (published.remove(address))
            clearLater.insert(address);
        return;
    }
    // An empty retained message makes the broker delete the one it holds. It is sent without
    // asking published, which no longer has the addresses that come from clearLater.
    mqtt.publish(stateTopic(address), QByteArray(), reliable, true);
    if (opts.discovery)
        clearDiscovery(address);
    published.remove(address);
}

void MqttPublisher::publishDiscovery(int address, const NodeRecord& record)
{
    const QString nodeId = discoveryNodeId(opts.topicRoot, address);
    // Both sensors of a node carry the same identifier, by which Home Assistant groups them into
    // one device.
    const QJsonObject device{
        {"identifiers", QJsonArray{nodeId}},
        {"name", deviceName(address, site ? site->name(address) : QString())},
        {"manufacturer", "Vantrel"},
        {"model", record.role == NodeRole::EndDevice ? "Lumenwick end device" : "Lumenwick router"},
    };
    for (const SensorKind& kind : sensorKinds) {
        // The sensors share the node's state topic and each picks its value by template, for
        // example {{ value_json.voltage_v }}. A sensor becomes unavailable when the status topic
        // says offline, or when no state has come for expire_after seconds.
        const QJsonObject config{
            {"name", kind.name},
            {"unique_id", nodeId + QLatin1Char('_') + QLatin1String(kind.objectId)},
            {"state_topic", QString::fromUtf8(stateTopic(address))},
            {"value_template", QStringLiteral("{{ value_json.%1 }}").arg(kind.field)},
            {"unit_of_measurement", QString::fromUtf8(kind.unit)},
            {"device_class", kind.deviceClass},
            {"state_class", "measurement"},
            {"availability_topic", QString::fromUtf8(statusTopic)},
            {"payload_available", QString::fromLatin1(online)},
            {"payload_not_available", QString::fromLatin1(offline)},
            {"expire_after", opts.expireAfterSeconds},
            {"device", device},
        };
        mqtt.publish(discoveryTopic(address, kind.objectId),
                     QJsonDocument(config).toJson(QJsonDocument::Compact), reliable, true);
    }
}

void MqttPublisher::clearDiscovery(int address)
{
    // Home Assistant removes a sensor when its config topic turns empty.
    for (const SensorKind& kind : sensorKinds)
        mqtt.publish(discoveryTopic(address, kind.objectId), QByteArray(), reliable, true);
}

void MqttPublisher::handleMessage(const QByteArray& topic, const QByteArray& payload)
{
    // Home Assistant forgets what it was told when it restarts.
    if (!opts.discovery || topic != homeAssistantStatus || payload != online)
        return;
    // Only the configs are repeated, and only for nodes published on this connection; the states
    // are retained at the broker and reach Home Assistant from there.
    NodeRecord* record = nullptr;
    for (int index = 0; list.nodeAt(index, record); ++index)
        if (published.contains(record->address))
            publishDiscovery(record->address, *record);
}

QByteArray MqttPublisher::stateTopic(int address) const
{
    // With the root "lumenwick/ttyACM0", node 0x287C has "lumenwick/ttyACM0/node/0x287C/state".
    return rootTopic + "/node/" + hexAddress(address) + "/state";
}

QByteArray MqttPublisher::discoveryTopic(int address, const char* objectId) const
{
    // For example "homeassistant/sensor/lumenwick_lab_rig_287C/voltage/config".
    return opts.discoveryPrefix.toUtf8() + "/sensor/" +
           discoveryNodeId(opts.topicRoot, address).toUtf8() + '/' + objectId + "/config";
}
