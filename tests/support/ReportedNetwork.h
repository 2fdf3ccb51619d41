#pragma once

#include "model/NodeHistory.h"
#include "model/NodeList.h"
#include "model/NodeTableModel.h"

// A node list with its sink, the nodes' history and the table over both, fed
// reports the way the report store feeds them: the history first.
struct ReportedNetwork
{
    NodeList list;
    NodeHistory history{list};
    NodeTableModel table{list, history};

    ReportedNetwork()
    {
        auto* sink = new NodeRecord;
        sink->role = NodeRole::Sink;
        list.insertOrUpdate(sink, false);
    }

    void report(int address, qint64 timeMs, int temperature, int voltageTenths)
    {
        history.add(address, timeMs, temperature, voltageTenths);
        list.applyReport(quint16(address), temperature, voltageTenths);
    }
};
