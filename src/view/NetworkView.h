#pragma once

#include "NodeDb.h"

#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QTimer>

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

    // Zooms and scrolls so that the whole network fills the view, never
    // zooming in beyond 1, and keeps following it as it grows and shrinks
    // until the user zooms, scrolls or drags.
    void fitNetwork();
    void setFollowing(bool on);
    bool isFollowing() const { return following; }
    // Centres the node at a zoom of at least 1 and selects it. False, with
    // nothing changed, when the network has no node of this address.
    bool findNode(int address);
    // Rings the node and marks its path to the sink; -1 selects none.
    void selectNode(int address);
    int selectedNode() const { return selectedAddress; }
    // While the capture is paused or stopped the network is drawn faded.
    void setLive(bool live);
    bool isLive() const { return liveCapture; }
    // A node moved, came or went: the scene and the followed view adapt on
    // the next pass of the event loop.
    void networkReshaped();

signals:
    // The address of the node selected by a click or a find; -1 for none.
    void nodeSelected(int address);

protected:
    // Clears what is drawn again of the cached background; the scene then
    // draws the edges into it.
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void prepareMapControls();
    Node* nodeWithAddress(int address) const;
    QRectF networkBounds() const;
    // The zoom at which the whole network fits the view, at most 1.
    qreal fitZoom(const QRectF& bounds) const;
    void adaptToNetwork();
    void drawSelection(QPainter* painter) const;
    void drawSinkState(QPainter* painter) const;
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
    QTimer reshapeCheck;
    bool following = true;
    bool liveCapture = true;
    int selectedAddress = -1;
    // The press that may become a click on a node, a drag or a pan.
    QPoint pressedAt;
    int pressedAddress = -1;
    bool pressMoved = false;
};
