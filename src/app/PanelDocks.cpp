/*
 * Builds the docks beside the map and puts their show-and-hide actions on one toolbar. The calls
 * have an order: addEvents creates the toolbar that addNodes inserts into, and addNodes creates
 * the panel whose table offerNodeMenus uses; until then both pointers are null. Signals join the
 * table and the map in both directions, so a selection made in one is passed to the other.
 */
#include "app/PanelDocks.h"

#include "model/NodeTableModel.h"
#include "model/Settings.h"
#include "view/EventsPanel.h"
#include "view/NetworkView.h"
#include "view/NodesPanel.h"

#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QTableView>
#include <QToolBar>

#include <algorithm>
#include <memory>

PanelDocks::PanelDocks(QMainWindow& window) : window(window) {}

void PanelDocks::addEvents(EventLog& log)
{
    auto* dock = new QDockWidget(tr("Events"), &window);
    // QMainWindow's saveState and restoreState match docks and toolbars by object name, so
    // renaming one loses its stored place.
    dock->setObjectName(QStringLiteral("eventsDock"));
    dock->setWidget(new EventsPanel(log, dock));
    // Shown from the start: an unplugged dongle or a failed port is told here
    // with its reason, and a panel nobody sees is one nobody finds.
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    window.resizeDocks({dock}, {170}, Qt::Vertical);

    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("eventsAct"));
    toggle->setIcon(QIcon(QStringLiteral(":/images/ButtonEvents.png")));
    toggle->setShortcut(QKeySequence(tr("Ctrl+2")));
    toggle->setToolTip(tr("Show or hide the event log. (Ctrl+2)"));
    toolBar = window.addToolBar(tr("&Panels"));
    toolBar->setObjectName(QStringLiteral("panelsToolBar"));
    toolBar->addAction(toggle);
}

void PanelDocks::addNodes(NodeTableModel& table, NodeHistory& history, NetworkView& view)
{
    // Made without a parent: setWidget below hands it to the dock, which then owns it. The pointer
    // kept here does not own it.
    nodes = new NodesPanel(table, history);
    nodes->setTemperatureInCelsius(Settings::tempInCelsius());
    auto* dock = new QDockWidget(tr("Nodes"), &window);
    dock->setObjectName(QStringLiteral("nodesDock"));
    dock->setWidget(nodes);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    // Wide enough for the leading columns beside the map.
    window.resizeDocks({dock}, {std::max(440, nodes->leadingColumnsWidth())}, Qt::Horizontal);

    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("nodesAct"));
    toggle->setIcon(QIcon(QStringLiteral(":/images/ButtonNodes.png")));
    toggle->setShortcut(QKeySequence(tr("Ctrl+1")));
    toggle->setToolTip(tr("Show or hide the table of nodes. (Ctrl+1)"));
    // First among the panels, as its key comes first.
    toolBar->insertAction(toolBar->actions().value(0), toggle);

    // A negative address names no node to look for, so the map is then left as it is.
    QObject::connect(nodes, &NodesPanel::nodeSelected, &view, [&view](int address) {
        if (address >= 0)
            view.findNode(address);
    });
    QObject::connect(&view, &NetworkView::nodeSelected, nodes, &NodesPanel::selectNode);
}

void PanelDocks::offerNodeMenus(NetworkView& view)
{
    QTableView* table = nodes->tableView();
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QWidget* parent = &window;
    // For a scroll area Qt gives the point in the viewport's coordinates. It therefore serves
    // indexAt as it is, and must be mapped to the screen through the viewport: the table itself
    // would be off by its headers.
    QObject::connect(table, &QWidget::customContextMenuRequested, parent,
                     [parent, table, &view](const QPoint& at) {
                         const int address =
                             table->indexAt(at).data(NodeTableModel::AddressRole).toInt();
                         // The menu is owned here: exec returns once it is closed, and the pointer
                         // then deletes it. A null menu means there is nothing to show.
                         std::unique_ptr<QMenu> menu(view.nodeMenu(address, parent));
                         if (menu)
                             menu->exec(table->viewport()->mapToGlobal(at));
                     });
}
