#pragma once

#include "model/NodeList.h"
#include "view/NodeItemKeeper.h"

#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QTimer>
#include <QVariantAnimation>

Q_DECLARE_LOGGING_CATEGORY(lsmView)

class AlertRules;
class Node;
class Edge;
class BallLayer;
class EdgeLayer;
class MapCamera;
class MapFocus;
class MapOverview;
class PlanMode;
class SelectionMark;
class Site;
class SinkStateTag;
class Veil;
class QGraphicsScene;
class QMenu;

class NetworkView : public QGraphicsView
{
    Q_OBJECT

public:
    // Shows the nodes of this list, which must outlive the view; adds the
    // sink's record if the list has none.
    explicit NetworkView(NodeList& nodes, QWidget* parent = nullptr);
    ~NetworkView() override;

    NodeList& nodeList() const { return nodes; }

    // The sink's state is that of the link (address 0).
    void setNodeState(int state, int address);
    void removeAllNodeItems();
    void startNodeTimer();
    void stopNodeTimer();
    // Reads the stored temperature unit again and shows it on every node.
    void refreshTemperatureUnit();
    bool temperatureInCelsius() const { return celsius; }
    // Writes a dragged or placed item's position back to its record.
    void itemMoved(const Node& node);
    void scaleView(qreal factor);
    // Removes the node at this list index with its subtree from the list;
    // their items follow.
    void removeNodeItem(int index);

    // Applies what the list announced since the last call (new item and
    // edge, refresh or move). The main window runs this after each batch of
    // merged reports, so that a burst of reports costs one pass.
    void applyPendingChanges();
    // Lays the whole tree out afresh in the view's shape, around the nodes the
    // user placed if the pins are kept, else forgetting them; the nodes glide
    // to their places.
    void arrangeNetwork(bool keepPins = false);
    bool isGliding() const { return !glides.isEmpty(); }
    // So many nodes glide that each frame gathers the areas they sweep in
    // tiles, and the scene goes without an index.
    bool isGlidingMany() const;
    // A step of a glide of so many nodes that the view gathers the areas to
    // paint again is under way: the moved nodes leave those and their edges
    // to the view.
    bool isMovingMany() const { return movingMany; }
    // Places every gliding node this far (0 to 1) on its way; 1 ends the glides.
    void glideStep(qreal progress);
    bool hasPendingChanges() const { return nodeItems->hasPendingChanges(); }
    // One tick of the node timer: demotes silent routers that still have
    // children and removes at most one silent node.
    void ageNodes();

    // The balls and edges, in the list's order.
    const NodeItemKeeper& items() const { return *nodeItems; }
    // Where the sink's state is written above its ball when zoomed out, in
    // viewport pixels; empty at zooms where the ball carries it itself.
    QRectF sinkStateRect() const;

    // Zooms and scrolls so that the whole network fills the view, never
    // zooming in beyond 1, and keeps following it as it grows and shrinks
    // until the user zooms, scrolls or drags.
    void fitNetwork();
    void setFollowing(bool on);
    bool isFollowing() const;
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
    // The sink moved or changed its state: where the view shows that state
    // over the map is painted again.
    void sinkStateMoved();

    // The nodes show the warning marks of these rules, which learn of the
    // nodes lost to silence, and a node's context menu mutes its alerts.
    // The rules must outlive the view; nullptr for none.
    void setAlertRules(AlertRules* rules);
    // The context menu of the node with this address: its alerts' mute where
    // there are rules, its focus and fold; nullptr for the sink and no node.
    QMenu* nodeMenu(int address, QWidget* parent);
    // The nodes show their names from this site, which must outlive the
    // view, and their menu offers to name them; nullptr for none.
    void setSite(const Site* names);
    const Site* site() const { return namesSite; }

    // The small picture of the whole network in the corner.
    MapOverview* overview() const { return mapOverview; }
    // What the map is focused on, and which routers are folded.
    MapFocus* focus() const { return mapFocus; }
    // The map over the site's floor plan.
    PlanMode* plan() const { return planMode; }
    // Room along the map's left side for a panel beside it (the plan's tray).
    void setLeftPanelWidth(int pixels) { setViewportMargins(pixels, 0, 0, 0); }
    // Where the map shows the node of this record: in the tree, or on the plan.
    QPointF placeOf(const NodeRecord& record) const;
    // The node under this point of the viewport; -1 for none.
    int addressAt(const QPoint& pos) const;

    // Where the nodes stand, in the scene.
    QRectF networkBounds() const;
    // The next paint draws the background and the edges under the balls
    // afresh, as after a zoom, instead of from the picture kept of them.
    void dropBackdrop();
    // Draws the network alone, without the selection, the veil or the sink's
    // state written above it, as QGraphicsScene::render does.
    void renderNetwork(QPainter* painter, const QRectF& target, const QRectF& source);

signals:
    // The address of the node selected by a click or a find; -1 for none.
    void nodeSelected(int address);
    // A node was removed after its silence.
    void nodeLost(int address);
    // The user asked to name the node (its menu's "Name…").
    void nameRequested(int address);
    // The user asked to write a note on the node (its menu's "Note…").
    void noteRequested(int address);
    // Items were made for nodes that joined.
    void itemsAdded();

protected:
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void prepareMapControls();
    Node* nodeWithAddress(int address) const;
    bool onPlan() const;
    void showName(Node* node) const;
    void adaptToNetwork();
    // What the camera frames: where the nodes stand, and where those that
    // glide are going.
    QRectF boundsToFrame() const;
    // The network's bounds and, at a zoom that writes it, the sink's state.
    QRectF withSinkState(const QRectF& bounds, qreal zoom) const;
    void scatterNodes();
    // Sends each node on its way to where its record now places it.
    void glideTo(const QList<std::pair<Node*, QPointF>>& moves);
    void dressItem(Node& node) const;
    // The list let a node go: its item, and its edge, go too.
    void takeNodeItem(int address);

    QGraphicsScene* networkScene = nullptr;
    int timerId = 0;
    int nodeTimeoutMs = 0;
    // The balls and edges by address.
    NodeItemKeeper* nodeItems = nullptr;
    QTimer reshapeCheck;
    // Nodes on their way to a new place, each from where it stood.
    struct Glide
    {
        QPointF from;
        QPointF to;
    };
    QHash<Node*, Glide> glides;
    QVariantAnimation glide;
    // Set while the view itself moves items: their records already hold the
    // place they go to.
    bool placing = false;
    bool movingMany = false;
    bool celsius = true;
    bool liveCapture = true;
    int selectedAddress = -1;
    // Drawn over the nodes; the scene owns them.
    SelectionMark* selectionMark = nullptr;
    Veil* veil = nullptr;
    SinkStateTag* sinkStateTag = nullptr;
    // Draws the edges, under the nodes; the scene owns it.
    EdgeLayer* edgeLayer = nullptr;
    BallLayer* ballLayer = nullptr;
    MapOverview* mapOverview = nullptr;
    MapFocus* mapFocus = nullptr;
    // Zoom, fit, follow and centre.
    MapCamera* camera = nullptr;
    PlanMode* planMode = nullptr;
    // The press that may become a click on a node, a drag or a pan.
    QPoint pressedAt;
    int pressedAddress = -1;
    bool pressMoved = false;
    AlertRules* alertRules = nullptr;
    const Site* namesSite = nullptr;
    QMetaObject::Connection alertMarks;
    QMetaObject::Connection lostToRules;
    NodeList& nodes;
};
