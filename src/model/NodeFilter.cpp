/*
 * Converts a map focus to the key and value rows a site stores and back, and decides which node
 * records match it. Rows coming in are checked here, and a value out of range leaves the filter at
 * no focus. The matcher takes its own copy of the filter, bounds it again and fills in the voltage
 * threshold, then tests one record at a time against the node list and the moment it was given.
 */
#include "model/NodeFilter.h"

#include "model/AlertRules.h"
#include "model/NodeText.h"

#include <algorithm>

namespace {
// These names are shared by toRows and fromRows, so a changed one makes rows stored earlier read
// back as no focus.
const QString lowVoltageKey = QStringLiteral("low_voltage");
const QString silentKey = QStringLiteral("silent_s");
const QString roleKey = QStringLiteral("role");
const QString textKey = QStringLiteral("text");
const QString subtreeKey = QStringLiteral("subtree");
const QString routerRole = QStringLiteral("router");
const QString endDeviceRole = QStringLiteral("end-device");
} // namespace

// Only the value belonging to the current kind is written. The other fields, lowVoltageTenths
// among them, come back from fromRows with their defaults.
QHash<QString, QString> NodeFilter::toRows() const
{
    switch (kind) {
    case Kind::All:
        break;
    case Kind::LowVoltage:
        return {{lowVoltageKey, QStringLiteral("1")}};
    case Kind::Silent:
        return {{silentKey, QString::number(silentSeconds)}};
    case Kind::Role:
        return {{roleKey, role == NodeRole::EndDevice ? endDeviceRole : routerRole}};
    case Kind::Text:
        return {{textKey, text}};
    // The root is padded to four digits: 26 becomes "1a", then "1A", then "0x001A". The prefix is
    // added after upper-casing, so its x stays small.
    case Kind::Subtree:
        return {
            {subtreeKey,
             QStringLiteral("0x") +
                 QString::number(subtreeRoot, 16).toUpper().rightJustified(4, QLatin1Char('0'))}};
    }
    return {};
}

// The first key present decides, and a bad value under it does not fall through to the later keys.
// Only low_voltage is judged by its value, so "0" there lets the next keys be tried.
NodeFilter NodeFilter::fromRows(const QHash<QString, QString>& rows)
{
    NodeFilter filter;
    bool ok = false;
    if (rows.value(lowVoltageKey) == QLatin1String("1")) {
        filter.kind = Kind::LowVoltage;
    } else if (rows.contains(silentKey)) {
        const int seconds = rows.value(silentKey).toInt(&ok);
        if (ok && seconds >= 1 && seconds <= longestSilence) {
            filter.kind = Kind::Silent;
            filter.silentSeconds = seconds;
        }
    } else if (rows.contains(roleKey)) {
        const QString role = rows.value(roleKey);
        if (role == routerRole || role == endDeviceRole) {
            filter.kind = Kind::Role;
            filter.role = role == routerRole ? NodeRole::Router : NodeRole::EndDevice;
        }
    } else if (rows.contains(textKey)) {
        const QString text = rows.value(textKey).trimmed();
        if (!text.isEmpty() && text.size() <= longestText) {
            filter.kind = Kind::Text;
            filter.text = text;
        }
    } else if (rows.contains(subtreeKey)) {
        QString hex = rows.value(subtreeKey).trimmed();
        if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            hex = hex.mid(2);
        // With more than four digits nothing is parsed, so ok stays false and the row is refused.
        // Root 0 is refused too.
        const int root = hex.size() <= 4 ? hex.toInt(&ok, 16) : 0;
        if (ok && root > 0 && root <= 0xFFFF) {
            filter.kind = Kind::Subtree;
            filter.subtreeRoot = root;
        }
    }
    return filter;
}

// Fields the kind does not use count as well: two Silent filters with different texts are unequal.
bool NodeFilter::operator==(const NodeFilter& other) const
{
    return kind == other.kind && silentSeconds == other.silentSeconds && role == other.role &&
           text == other.text && subtreeRoot == other.subtreeRoot &&
           lowVoltageTenths == other.lowVoltageTenths;
}

// The list is held by reference and must outlive the matcher. The time is fixed here, so silence
// is measured up to nowMs however late matches is called.
NodeFilterMatcher::NodeFilterMatcher(const NodeFilter& wanted, const NodeList& list, qint64 nowMs,
                                     NameLookup lookup)
    : filter(wanted), nodes(list), now(nowMs), names(std::move(lookup))
{
    // A filter may be filled in directly rather than through fromRows, so its limits are applied
    // here again.
    filter.silentSeconds = std::clamp(filter.silentSeconds, 0, NodeFilter::longestSilence);
    filter.text = filter.text.trimmed().left(NodeFilter::longestText);
    if (filter.lowVoltageTenths <= 0)
        filter.lowVoltageTenths = AlertConfig::stored().thresholdTenths;
}

QString NodeFilterMatcher::searchedText(const NodeRecord& record, const NameLookup& names)
{
    QString text =
        NodeText::address(record.address) + QLatin1Char(' ') + QString::number(record.address);
    if (names) {
        const QString name = names(record.address);
        if (!name.isEmpty())
            text += QLatin1Char(' ') + name;
    }
    return text;
}

// A record counts as under itself. At depth 2 at most three records are looked at: the record, its
// parent and the one above.
bool NodeFilterMatcher::isUnder(const NodeRecord& record, int root) const
{
    // Depth bounds the walk: a parent is always one level up.
    const NodeRecord* at = &record;
    for (int step = 0; at && step <= record.depth; ++step) {
        if (at->address == root)
            return true;
        // Tested after the address, so a root that is the sink itself still matches.
        if (at->role == NodeRole::Sink)
            return false;
        at = nodes.recordOf(at->parentAddress);
    }
    return false;
}

bool NodeFilterMatcher::matches(const NodeRecord& record) const
{
    // A placeholder was never heard from, whatever its record holds.
    const bool heard = record.role != NodeRole::Placeholder && record.reportedMs > 0;
    switch (filter.kind) {
    case NodeFilter::Kind::All:
        return true;
    case NodeFilter::Kind::LowVoltage:
        // The threshold itself does not match: at 30 tenths, 29 does and 30 does not.
        return heard && record.role != NodeRole::Sink &&
               record.voltageTenths < filter.lowVoltageTenths;
    case NodeFilter::Kind::Silent:
        // Never heard from: silent all along.
        return record.role != NodeRole::Sink &&
               (!heard || now - record.reportedMs > qint64(filter.silentSeconds) * 1000);
    case NodeFilter::Kind::Role:
        // A silent router kept for its children is still a router.
        return record.role == filter.role ||
               (filter.role == NodeRole::Router && record.role == NodeRole::Placeholder);
    case NodeFilter::Kind::Text:
        return filter.text.isEmpty() ||
               searchedText(record, names).contains(filter.text, Qt::CaseInsensitive);
    case NodeFilter::Kind::Subtree:
        return isUnder(record, filter.subtreeRoot);
    }
    return true;
}
