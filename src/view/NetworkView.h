#pragma once

#include "NodeDb.h"

#include <QGraphicsView>
#include <QHash>
#include <QList>

class Node;
class Edge;
class QGraphicsScene;

// One entry per record of the node list, at the same index.
struct NodeItemEntry
{
    Node* node = nullptr;
    Edge* edge = nullptr;
};

class NetworkView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit NetworkView(QWidget* mainWindow);
    ~NetworkView() override;

    void addNodeItem(int index);
    void addEdgeItem(int index, int parentIndex);
    void updateNodeItem(int index);
    void setNodeState(int state, int index);
    void removeAllNodeItems();
    void startNodeTimer();
    void stopNodeTimer();
    void refreshTemperatureUnit();
    void itemMoved(int address);
    void scaleView(qreal factor);
    void removeNodeItem(int index);

    // Applies every record's pending change (new item and edge, refresh or
    // move) in list order and marks the record as applied. The main window
    // runs this after each batch of merged reports.
    void applyPendingChanges();
    // One tick of the node timer: demotes silent routers that still have
    // children and removes at most one silent node.
    void ageNodes();

    const QList<NodeItemEntry>& entries() const { return nodeItems; }

    // An edge covered or now covers this scene area: the cached background
    // that holds the edges is drawn again there.
    void redrawEdgeArea(const QRectF& area);

protected:
    // Clears what is drawn again of the cached background; the scene then
    // draws the edges into it.
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scatterNodes();
    void forgetEntry(int address);

    QGraphicsScene* networkScene = nullptr;
    int timerId = 0;
    int nodeTimeoutMs = 0;
    QList<NodeItemEntry> nodeItems;
    // How many entries show each address (one, as a rule), so that an item's
    // move finds its entry without a walk through thousands.
    QHash<int, int> entriesByAddress;
    // Areas handed to redrawEdgeArea since the background was last drawn.
    int edgeAreasPending = 0;
    NodeDb nodeDb;
};
