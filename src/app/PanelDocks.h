#pragma once

#include <QCoreApplication>

class AlertRules;
class EventLog;
class NetworkView;
class NodeHistory;
class NodeTableModel;
class NodesPanel;
class QDockWidget;
class QMainWindow;
class QToolBar;

// The docked panels beside the map and the toolbar that shows or hides them:
// the event log under the map, the table of nodes with the selected one's
// details on the right.
class PanelDocks
{
    Q_DECLARE_TR_FUNCTIONS(PanelDocks)

public:
    explicit PanelDocks(QMainWindow& window);

    void addEvents(EventLog& log);
    // A row picked in the table is found on the map as Find does; a node
    // picked on the map picks its row.
    void addNodes(NodeTableModel& table, NodeHistory& history, NetworkView& view);
    // The table's rows offer the same menu as the nodes on the map.
    void offerNodeMenus(NetworkView& view);

    NodesPanel* nodesPanel() const { return nodes; }

private:
    QMainWindow& window;
    QToolBar* toolBar = nullptr;
    NodesPanel* nodes = nullptr;
};
