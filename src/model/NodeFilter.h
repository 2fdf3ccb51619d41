#pragma once

#include "model/NodeList.h"

#include <QHash>
#include <QString>
#include <functional>

// What the map is focused on: the nodes that match stand out, the others are
// dimmed. Kept as plain values so that a site can store it as it is.
struct NodeFilter
{
    enum class Kind {
        All,        // no focus: every node matches
        LowVoltage, // below the low voltage alert's threshold
        Silent,     // no report for more than silentSeconds
        Role,       // of this role
        Text,       // the address (or, once given, the name) holds the text
        Subtree,    // this node and every node under it
    };
    // Silence is bounded as the node timeout is: beyond a day it means nothing.
    static constexpr int longestSilence = 24 * 3600;
    static constexpr int longestText = 64;

    Kind kind = Kind::All;
    int silentSeconds = 60;
    NodeRole role = NodeRole::Router;
    QString text;
    int subtreeRoot = 0;
    // Tenths of a volt; the alert's threshold unless set.
    int lowVoltageTenths = 0;

    // As a site keeps it: a key and a value per part (docs/sites.md); none
    // for no focus.
    QHash<QString, QString> toRows() const;
    // Back from the rows; what is unknown or out of range gives no focus.
    static NodeFilter fromRows(const QHash<QString, QString>& rows);

    bool operator==(const NodeFilter& other) const;
    bool operator!=(const NodeFilter& other) const { return !(*this == other); }
};

// Decides which records match a filter. A name lookup, when given, lets a
// node's name match the text as its address does.
class NodeFilterMatcher
{
public:
    using NameLookup = std::function<QString(int address)>;

    NodeFilterMatcher(const NodeFilter& filter, const NodeList& nodes, qint64 nowMs,
                      NameLookup names = {});

    bool matches(const NodeRecord& record) const;
    // What the text filter looks in: the address in hex and decimal, and the
    // name when there is one.
    static QString searchedText(const NodeRecord& record, const NameLookup& names);

private:
    bool isUnder(const NodeRecord& record, int root) const;

    NodeFilter filter;
    const NodeList& nodes;
    qint64 now = 0;
    NameLookup names;
};
