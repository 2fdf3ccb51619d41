/*
 * Keeps a small state per node address and turns reports and removals into alerts at the start and
 * end of an episode. report and nodeLost change the flags low, gone and lost, call raise for what
 * should be told, and finish with settle, which compares inAlert() with its value on entry.
 * nodeTimedOut only works out the time of a loss for nodeLost. Rules and mutes are read from
 * Settings, and muting a node or turning a rule off takes away its mark without an alert.
 */
#include "model/AlertRules.h"

#include "model/Settings.h"

#include <algorithm>

// Quiet unless QT_LOGGING_RULES asks for more: the events list shows the alerts.
Q_LOGGING_CATEGORY(lsmAlerts, "lsm.alerts", QtInfoMsg)

namespace {
// A low node must come this far above the threshold to end its episode, so
// that a voltage wavering at the threshold does not raise alert after alert.
constexpr int hysteresisTenths = 1;
} // namespace

QString Alert::kindName(AlertKind kind)
{
    switch (kind) {
    case AlertKind::LowVoltage:
        return QStringLiteral("low-voltage");
    case AlertKind::LowVoltageCleared:
        return QStringLiteral("low-voltage-cleared");
    case AlertKind::NodeLost:
        return QStringLiteral("node-lost");
    case AlertKind::NodeBack:
        return QStringLiteral("node-back");
    }
    // Reached only for a value outside the enum.
    return QString();
}

QString Alert::addressText(int address)
{
    // Padded to four digits: 42 gives 0x002A.
    return QString::asprintf("0x%04X", unsigned(address));
}

AlertConfig AlertConfig::stored()
{
    AlertConfig config;
    config.lowVoltage = Settings::value(Settings::Key::AlertLowVoltage).toBool();
    // A stored threshold outside the permitted range gives way to the default.
    const int tenths = Settings::value(Settings::Key::AlertVoltageTenths).toInt();
    config.thresholdTenths =
        Settings::inRange(Settings::Key::AlertVoltageTenths, tenths)
            ? tenths
            : Settings::defaultValue(Settings::Key::AlertVoltageTenths).toInt();
    config.nodeLost = Settings::value(Settings::Key::AlertNodeLost).toBool();
    config.nodeBack = Settings::value(Settings::Key::AlertNodeBack).toBool();
    return config;
}

void AlertConfig::store() const
{
    Settings::setValue(Settings::Key::AlertLowVoltage, lowVoltage);
    Settings::setValue(Settings::Key::AlertVoltageTenths, thresholdTenths);
    Settings::setValue(Settings::Key::AlertNodeLost, nodeLost);
    Settings::setValue(Settings::Key::AlertNodeBack, nodeBack);
}

bool AlertConfig::operator==(const AlertConfig& other) const
{
    return lowVoltage == other.lowVoltage && thresholdTenths == other.thresholdTenths &&
           nodeLost == other.nodeLost && nodeBack == other.nodeBack;
}

AlertRules::AlertRules(QObject* parent) : QObject(parent)
{
    reloadSettings();
}

void AlertRules::reloadSettings()
{
    const QList<int> stored = Settings::mutedNodes();
    // Mutes are taken in before setConfig runs, so a node muted in Settings loses its mark
    // whatever the rules say.
    muted = QSet<int>(stored.cbegin(), stored.cend());
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        if (muted.contains(it.key()) && it->inAlert()) {
            it->low = it->gone = it->lost = false;
            emit alertStateChanged(it.key(), false);
        }
    }
    setConfig(AlertConfig::stored());
}

void AlertRules::setConfig(const AlertConfig& config)
{
    // A new threshold ends no episode here; it is first compared at the node's next report.
    rules = config;
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        const bool was = it->inAlert();
        if (!rules.lowVoltage)
            it->low = false;
        // Still gone, so that it counts as back when it reports; only the
        // mark goes.
        if (!rules.nodeLost)
            it->lost = false;
        if (was && !it->inAlert())
            emit alertStateChanged(it.key(), false);
    }
}

QString AlertRules::volts(int tenths) const
{
    return QString::number(tenths / 10.0, 'f', 1);
}

void AlertRules::raise(AlertKind kind, int address, qint64 timeMs, const QString& text)
{
    const Alert alert{kind, address, timeMs, text};
    qCDebug(lsmAlerts, "%s %s", qPrintable(alert.kindName()), qPrintable(text));
    // The alert goes out before the count, so a directly connected slot still reads the old
    // alertCount() at this point.
    emit alertRaised(alert);
    // The end of an episode is told, but it is not one more alert.
    if (alert.startsEpisode())
        emit alertCountChanged(++raised);
}

void AlertRules::settle(int address, NodeState& state, bool wasInAlert)
{
    // Comparing with the state on entry tells only the net change: a lost node that comes back low
    // keeps its mark and emits nothing.
    if (state.inAlert() != wasInAlert)
        emit alertStateChanged(address, state.inAlert());
}

void AlertRules::report(int address, int voltageTenths, qint64 timeMs, bool placeholder)
{
    if (placeholder)
        return;
    // The first real report creates the entry; nodeLost and lastReportMs know a node only through
    // it.
    NodeState& state = nodes[address];
    // Kept up for muted nodes too, so that a time-out after unmuting counts from the latest
    // report.
    state.lastReportMs = timeMs;
    if (muted.contains(address))
        return;
    const bool was = state.inAlert();
    const QString node = Alert::addressText(address);

    // The return is handled before the voltage, so a node that comes back low raises NodeBack
    // first and LowVoltage second. The flags are cleared even when the nodeBack rule is off, or
    // nodeLost would skip the next loss.
    if (state.gone) {
        state.gone = state.lost = false;
        if (rules.nodeBack)
            raise(AlertKind::NodeBack, address, timeMs, tr("Node %1 back").arg(node));
    }

    // 0.0 V is a node that does not measure its supply, not a flat battery.
    if (rules.lowVoltage && voltageTenths != 0) {
        const QString threshold = volts(rules.thresholdTenths);
        // With a threshold of 24 tenths, 23 opens an episode, 24 neither opens nor ends one, and
        // 25 ends it.
        if (!state.low && voltageTenths < rules.thresholdTenths) {
            state.low = true;
            raise(AlertKind::LowVoltage, address, timeMs,
                  tr("Node %1: supply voltage %2 V, below %3 V")
                      .arg(node, volts(voltageTenths), threshold));
        } else if (state.low && voltageTenths >= rules.thresholdTenths + hysteresisTenths) {
            state.low = false;
            raise(AlertKind::LowVoltageCleared, address, timeMs,
                  tr("Node %1: supply voltage %2 V, back above %3 V")
                      .arg(node, volts(voltageTenths), threshold));
        }
    }
    settle(address, state, was);
}

void AlertRules::nodeLost(int address, qint64 timeMs)
{
    const auto found = nodes.find(address);
    // Only a node that reported in this capture can be lost; a placeholder
    // that never did is merely tidied away.
    if (found == nodes.end() || found->gone || muted.contains(address))
        return;
    NodeState& state = *found;
    const bool was = state.inAlert();
    // Set even when the loss rule is off, because the nodeBack rule depends on it. It also makes a
    // second removal without a report in between do nothing.
    state.gone = true;
    if (rules.nodeLost) {
        state.lost = true;
        raise(AlertKind::NodeLost, address, timeMs,
              tr("Node %1 lost").arg(Alert::addressText(address)));
    }
    settle(address, state, was);
}

void AlertRules::nodeTimedOut(int address, int timeoutMs)
{
    const qint64 lastMs = lastReportMs(address);
    // A last report at 10000 ms and a time-out of 60000 ms give a loss at 70000 ms. A node that
    // never reported yields -1 and is passed over.
    if (lastMs >= 0)
        nodeLost(address, lastMs + timeoutMs);
}

qint64 AlertRules::lastReportMs(int address) const
{
    const auto found = nodes.constFind(address);
    return found == nodes.cend() ? -1 : found->lastReportMs;
}

void AlertRules::setMuted(int address, bool mute)
{
    // Without a change nothing is written to Settings and no signal goes out.
    if (mute == muted.contains(address))
        return;
    if (mute) {
        muted.insert(address);
        const auto found = nodes.find(address);
        if (found != nodes.end()) {
            const bool was = found->inAlert();
            // With gone cleared as well, the first report after unmuting is not announced as a
            // return. A voltage that is still low then opens a new episode.
            found->low = found->gone = found->lost = false;
            settle(address, *found, was);
        }
    } else {
        muted.remove(address);
    }
    QList<int> stored = muted.values();
    // QSet has no fixed order; sorting stores the same mutes as the same list each time.
    std::sort(stored.begin(), stored.end());
    Settings::setMutedNodes(stored);
    emit mutedChanged(address, mute);
}

bool AlertRules::isInAlert(int address) const
{
    const auto found = nodes.constFind(address);
    return found != nodes.cend() && found->inAlert();
}

void AlertRules::reset()
{
    // The marks are taken off while the addresses are still at hand, since clear() forgets them.
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        if (it->inAlert())
            emit alertStateChanged(it.key(), false);
    }
    nodes.clear();
    raised = 0;
    emit alertCountChanged(0);
}
