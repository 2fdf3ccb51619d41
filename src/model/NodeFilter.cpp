#include "model/NodeFilter.h"

#include "model/AlertRules.h"
#include "model/NodeText.h"

#include <algorithm>

bool NodeFilter::operator==(const NodeFilter& other) const
{
    return kind == other.kind && silentSeconds == other.silentSeconds && role == other.role &&
           text == other.text && subtreeRoot == other.subtreeRoot &&
           lowVoltageTenths == other.lowVoltageTenths;
}

NodeFilterMatcher::NodeFilterMatcher(const NodeFilter& wanted, const NodeList& list, qint64 nowMs,
                                     NameLookup lookup)
    : filter(wanted), nodes(list), now(nowMs), names(std::move(lookup))
{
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

bool NodeFilterMatcher::isUnder(const NodeRecord& record, int root) const
{
    // Depth bounds the walk: a parent is always one level up.
    const NodeRecord* at = &record;
    for (int step = 0; at && step <= record.depth; ++step) {
        if (at->address == root)
            return true;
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
