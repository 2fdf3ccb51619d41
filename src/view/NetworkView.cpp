#include "view/NetworkView.h"

#include "model/AlertRules.h"

#include "model/Settings.h"
#include "model/Site.h"
#include "view/BallLayer.h"
#include "view/Edge.h"
#include "view/EdgeLayer.h"
#include "view/MapCamera.h"
#include "view/MapFocus.h"
#include "view/MapOverlays.h"
#include "view/MapOverview.h"
#include "view/NetworkScene.h"
#include "view/Node.h"
#include "view/PlanImage.h"
#include "view/PlanMode.h"
#include "view/RepaintTiles.h"
#include "view/SceneIndexKeeper.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lsmView, "lsm.view", QtInfoMsg)

namespace {
constexpr int tickMs = 1000;
constexpr int glideMs = 250;
constexpr int reshapeDelayMs = 100;
constexpr int mostGliding = 1500;
// Past this many nodes moving at once, a frame gathers the areas they and
// their edges sweep in tiles: merging so many small areas one by one into
// the viewport's region would cost more than the paint.
constexpr int tiledGliding = 48;
constexpr qreal keyZoomStep = 1.2;
// The widest glyph the raster engine keeps drawn in its cache, in pixels;
// larger ones it fills as paths.
constexpr int glyphReach = 64;

NodeRecord sinkRecord()
{
    NodeRecord sink;
    sink.address = 0;
    sink.role = NodeRole::Sink;
    sink.x = 0;
    sink.y = -200;
    return sink;
}
} // namespace

NetworkView::NetworkView(NodeList& nodeList, QWidget* parent)
    : QGraphicsView(parent), celsius(Settings::tempInCelsius()), nodes(nodeList)
{
    networkScene = new NetworkScene(this);
    networkScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    networkScene->setSceneRect(-2000, -1600, 4000, 3200);
    setScene(networkScene);
    setRenderHint(QPainter::Antialiasing);
    // Every item sets the pen, brush and font it draws with; saving and
    // restoring the painter around each of thousands of items costs more
    // than the drawing of many of them.
    setOptimizationFlag(DontSavePainterState);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);

    selectionMark = new SelectionMark;
    networkScene->addItem(selectionMark);
    veil = new Veil(viewport()->palette().color(viewport()->backgroundRole()));
    networkScene->addItem(veil);
    veil->fitScene();
    connect(networkScene, &QGraphicsScene::sceneRectChanged, this, [this] { veil->fitScene(); });
    sinkStateTag = new SinkStateTag;
    networkScene->addItem(sinkStateTag);
    edgeLayer = new EdgeLayer(viewport());
    networkScene->addItem(edgeLayer);
    ballLayer = new BallLayer(viewport());
    networkScene->addItem(ballLayer);
    new SceneIndexKeeper(*this, [this] { return isGlidingMany(); });

    if (!nodes.recordOf(0))
        nodes.insertOrUpdate(new NodeRecord(sinkRecord()), true);
    nodeItems = new NodeItemKeeper(nodes, *networkScene, this, edgeLayer, ballLayer);
    // A child, so that it lasts while the viewport and the scene are taken down.
    nodeItems->setParent(this);
    nodeItems->setDresser([this](Node& node) { dressItem(node); });
    // The list may have been filled before the view was put on it.
    nodeItems->addListed();

    connect(&nodes, &NodeList::nodeRemoved, this, &NetworkView::takeNodeItem);
    const auto markPin = [this](int address) {
        if (Node* node = nodeWithAddress(address))
            node->setPinMark(nodes.isPinned(address));
    };
    connect(&nodes, &NodeList::pinned, this, markPin);
    connect(&nodes, &NodeList::unpinned, this, markPin);
    connect(&nodes, &NodeList::cleared, this, &NetworkView::removeAllNodeItems);
    scale(1.0, 1.0);
    camera = new MapCamera(
        *this, [this] { return boundsToFrame(); },
        [this](const QRectF& bounds, qreal zoom) { return withSinkState(bounds, zoom); });
    prepareMapControls();
    sinkStateMoved();
    mapOverview = new MapOverview(*this);
    mapFocus = new MapFocus(*this);
    planMode = new PlanMode(*this);
    // The overview shows the focus and the folds too.
    connect(mapFocus, &MapFocus::filterChanged, mapOverview, &MapOverview::networkChanged);
    connect(mapFocus, &MapFocus::foldsChanged, mapOverview, &MapOverview::networkChanged);
    // A fold or unfold changes what there is to fit.
    connect(mapFocus, &MapFocus::foldsChanged, this, &NetworkView::networkReshaped);
}

void NetworkView::prepareMapControls()
{
    // Nodes that make room for others glide to their places, calmly.
    glide.setDuration(glideMs);
    glide.setStartValue(0.0);
    glide.setEndValue(1.0);
    glide.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&glide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& progress) { glideStep(progress.toReal()); });
    connect(&glide, &QVariantAnimation::finished, this, [this] { glideStep(1); });
    // Dragging the background pans; nodes still take a press first.
    setDragMode(ScrollHandDrag);
    reshapeCheck.setSingleShot(true);
    connect(&reshapeCheck, &QTimer::timeout, this, &NetworkView::adaptToNetwork);
}

// The scene, a child of the view, deletes every item still in it.
NetworkView::~NetworkView() = default;

void NetworkView::dressItem(Node& node) const
{
    node.setAlertMark(alertRules && alertRules->isInAlert(node.address()));
    showName(&node);
}

void NetworkView::setNodeState(int state, int address)
{
    Node* node = nodeItems->node(address);
    if (!node)
        return;
    node->setState(state);
    if (address != 0)
        return;
    sinkStateMoved();
    // The sink's state may be written above the network, wider or narrower.
    if (camera->isFollowing())
        adaptToNetwork();
}

void NetworkView::applyPendingChanges()
{
    QList<std::pair<Node*, QPointF>> moves;
    const QList<int> added =
        nodeItems->takeChanges([&](Node& node, const NodeRecord& record, int change) {
            if (!nodes.isArranged()) {
                if (change & NodeItemKeeper::Values) {
                    node.updateFromRecord(record, change & NodeItemKeeper::Moved);
                } else {
                    // Made room for a sibling: no report, no flash.
                    placing = true;
                    node.setPos(placeOf(record));
                    placing = false;
                }
                return;
            }
            // A move made room for another node: no report, no flash, a glide.
            if (change & NodeItemKeeper::Values)
                node.updateFromRecord(record, false);
            if (change & NodeItemKeeper::Moved)
                moves.append({&node, placeOf(record)});
        });
    glideTo(moves);
    nodeItems->add(added);
    if (!added.isEmpty())
        emit itemsAdded();
}

void NetworkView::removeAllNodeItems()
{
    Node* sink = nodeItems->sink();
    if (!sink)
        return;
    if (selectedAddress > 0)
        selectNode(-1);
    for (auto moving = glides.begin(); moving != glides.end();)
        moving = moving.key() == sink ? std::next(moving) : glides.erase(moving);
    nodeItems->removeAllButSink();
}

void NetworkView::removeNodeItem(int index)
{
    NodeRecord* record = nullptr;
    if (index < 1 || !nodes.nodeAt(index, record))
        return;
    const int address = record->address;
    // Children stand after their parent, so removing them leaves index alone.
    for (int child = nodes.indexOfChild(index + 1, address); child >= 0;
         child = nodes.indexOfChild(index + 1, address)) {
        const int before = nodes.count();
        removeNodeItem(child);
        if (nodes.count() == before)
            break;
    }
    // The item follows the record out (takeNodeItem).
    nodes.removeNode(index);
}

void NetworkView::takeNodeItem(int address)
{
    Node* node = address != 0 ? nodeItems->node(address) : nullptr;
    const bool onSelectedPath = node && selectionMark->covers(node);
    if (onSelectedPath && selectionMark->node() == node)
        selectNode(-1);
    if (node)
        glides.remove(node);
    nodeItems->take(address);
    if (onSelectedPath && selectedAddress != -1)
        selectionMark->refresh();
}

void NetworkView::startNodeTimer()
{
    const qint64 seconds = Settings::nodeTimeout();
    // An out-of-range stored value must not overflow into a negative interval.
    nodeTimeoutMs = int(std::clamp<qint64>(seconds * 1000, INT_MIN, INT_MAX));
    if (timerId != 0)
        killTimer(timerId);
    timerId = startTimer(tickMs);
}

void NetworkView::stopNodeTimer()
{
    if (timerId == 0)
        return;
    killTimer(timerId);
    timerId = 0;
}

void NetworkView::timerEvent(QTimerEvent* event)
{
    if (timerId != 0 && event->timerId() == timerId)
        ageNodes();
    else
        QGraphicsView::timerEvent(event);
}

void NetworkView::ageNodes()
{
    const int lost = nodes.ageNodes(nodeTimeoutMs);
    if (lost >= 0)
        emit nodeLost(lost);
    // Emptied routers show so at once, not with the next report.
    applyPendingChanges();
}

void NetworkView::refreshTemperatureUnit()
{
    celsius = Settings::tempInCelsius();
    for (const NodeItemEntry& entry : nodeItems->inAnyOrder()) {
        if (entry.node != nodeItems->sink())
            entry.node->reloadTemperatureUnit();
    }
}

void NetworkView::itemMoved(const Node& node)
{
    // A glide step of many nodes marks the path once, after their edges.
    if (!movingMany && selectionMark->covers(&node))
        selectionMark->refresh();
    // Only the item that shows the record speaks for it; a new item is not
    // listed yet while it takes its place.
    // On the plan, the record keeps its place in the tree.
    if (placing || nodeItems->node(node.address()) != &node || onPlan())
        return;
    if (NodeRecord* record = nodes.recordOf(node.address())) {
        // int() truncates toward zero.
        record->x = int(node.pos().x());
        record->y = int(node.pos().y());
    }
}

void NetworkView::scaleView(qreal factor)
{
    camera->zoomBy(factor);
}

Node* NetworkView::nodeWithAddress(int address) const
{
    return nodeItems->node(address);
}

bool NetworkView::onPlan() const
{
    // Asked while the view is being made, too.
    return planMode && planMode->isOn();
}

QPointF NetworkView::placeOf(const NodeRecord& record) const
{
    return planMode ? planMode->placeOf(record) : QPointF(record.x, record.y);
}

QRectF NetworkView::networkBounds() const
{
    if (onPlan())
        return planMode->bounds();
    QRectF bounds;
    // Nodes folded into their router take no room.
    for (const NodeItemEntry& entry : nodeItems->inAnyOrder())
        if (entry.node->isVisible())
            bounds |= entry.node->sceneBoundingRect();
    return bounds;
}

void NetworkView::renderNetwork(QPainter* painter, const QRectF& target, const QRectF& source)
{
    const QList<QGraphicsItem*> overlays{selectionMark, veil, sinkStateTag};
    QList<bool> shown;
    for (QGraphicsItem* overlay : overlays) {
        shown.append(overlay->isVisible());
        overlay->setVisible(false);
    }
    networkScene->render(painter, target, source);
    for (qsizetype i = 0; i < overlays.size(); ++i)
        overlays.at(i)->setVisible(shown.at(i));
}

QRectF NetworkView::boundsToFrame() const
{
    // Where gliding nodes are going counts too: a fit then holds until they
    // arrive, rather than running after them and cutting off those ahead.
    QRectF bounds = networkBounds();
    if (onPlan())
        return bounds;
    for (auto moving = glides.cbegin(); moving != glides.cend(); ++moving) {
        const Node* node = moving.key();
        if (node->isVisible())
            bounds |= node->boundingRect().translated(moving->to);
    }
    return bounds;
}

QRectF NetworkView::withSinkState(const QRectF& bounds, qreal zoom) const
{
    const Node* sink = nodeItems->sink();
    if (!sink || zoom >= sinkLabelScale)
        return bounds;
    const QRectF box = SinkStateTag::boxAbove(
        QTransform::fromScale(zoom, zoom).map(SinkStateTag::topOf(sink->pos())),
        QFontMetrics(SinkStateTag::font()), sinkStateTag->text());
    return bounds | QRectF(box.topLeft() / zoom, box.size() / zoom);
}

void NetworkView::fitNetwork()
{
    camera->fit();
}

void NetworkView::setFollowing(bool on)
{
    camera->setFollowing(on);
}

bool NetworkView::isFollowing() const
{
    return camera->isFollowing();
}

void NetworkView::networkReshaped()
{
    // Measuring the network walks every node: once for all the changes of a
    // tenth of a second, not once per report.
    if (!reshapeCheck.isActive())
        reshapeCheck.start(reshapeDelayMs);
}

void NetworkView::adaptToNetwork()
{
    if (selectedAddress != -1 && !nodeWithAddress(selectedAddress))
        selectNode(-1); // the selected node has gone
    camera->adapt();
}

bool NetworkView::findNode(int address)
{
    const Node* node = nodeWithAddress(address);
    if (!node)
        return false;
    camera->setFollowing(false);
    // The scene takes in a node that has just moved out of it, or the view
    // could not bring it to the middle.
    if (reshapeCheck.isActive()) {
        reshapeCheck.stop();
        adaptToNetwork();
    }
    camera->centreOn(node->sceneBoundingRect().center());
    selectNode(address);
    return true;
}

void NetworkView::selectNode(int address)
{
    if (address != -1 && !nodeWithAddress(address))
        address = -1;
    if (address == selectedAddress)
        return;
    selectedAddress = address;
    selectionMark->setNode(nodeWithAddress(address));
    emit nodeSelected(address);
}

void NetworkView::setLive(bool live)
{
    if (live == liveCapture)
        return;
    liveCapture = live;
    veil->setShown(!live);
}

QRectF NetworkView::sinkStateRect() const
{
    const Node* sink = nodeItems->sink();
    if (!sink || transform().m11() >= sinkLabelScale)
        return QRectF();
    return SinkStateTag::boxAbove(viewportTransform().map(SinkStateTag::topOf(sink->pos())),
                                  QFontMetrics(SinkStateTag::font()), sinkStateTag->text());
}

void NetworkView::sinkStateMoved()
{
    const Node* sink = nodeItems->sink();
    if (!sink)
        return;
    sinkStateTag->show(sink->pos(), sink->sinkText());
}

void NetworkView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (camera->isFollowing())
        adaptToNetwork();
}

void NetworkView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // The raster engine draws a glyph that crosses the window's left rim
    // otherwise than one within it. A scroll to the right carries such a
    // glyph into the map, where nothing would draw it again: the band it can
    // reach is drawn anew with the strip the scroll uncovers.
    if (dx > 0)
        viewport()->update(0, 0, dx + glyphReach, viewport()->height());
}

void NetworkView::drawBackground(QPainter* painter, const QRectF& rect)
{
    // The edges lie right over the background, unless a floor plan lies
    // between: then they are drawn over it as the layer's own item.
    QWidget* const area = viewport();
    const QBrush background = area->palette().brush(area->backgroundRole());
    const bool covered = background.isOpaque() && !planMode->image()->isVisible();
    if (covered) {
        edgeLayer->paintBackdrop(*painter, area->size(), viewportTransform(), background);
    } else {
        // Qt left the background to this paint, as the backdrop covers it.
        if (area->testAttribute(Qt::WA_OpaquePaintEvent)) {
            const QTransform was = painter->worldTransform();
            painter->setWorldTransform(QTransform());
            painter->fillRect(area->rect(), background);
            painter->setWorldTransform(was);
        }
        QGraphicsView::drawBackground(painter, rect);
    }
    // The backdrop covers all that it paints: Qt need not fill it first.
    if (area->testAttribute(Qt::WA_OpaquePaintEvent) != covered)
        area->setAttribute(Qt::WA_OpaquePaintEvent, covered);
}

void NetworkView::dropBackdrop()
{
    edgeLayer->dropBackdrop();
}

int NetworkView::addressAt(const QPoint& pos) const
{
    for (QGraphicsItem* item = itemAt(pos); item; item = item->parentItem()) {
        if (item->type() == Node::Type)
            return static_cast<Node*>(item)->address();
    }
    return -1;
}

void NetworkView::mousePressEvent(QMouseEvent* event)
{
    pressedAt = event->pos();
    pressMoved = false;
    pressedAddress = addressAt(event->pos());
    QGraphicsView::mousePressEvent(event);
}

void NetworkView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && !pressMoved &&
        (event->pos() - pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        // A node dragged or the map panned: the user now places the view.
        pressMoved = true;
        setFollowing(false);
        // Where the user drops a node it stays, until the next Arrange.
        if (pressedAddress > 0 && !onPlan()) {
            nodes.pin(pressedAddress);
            if (Node* node = nodeWithAddress(pressedAddress))
                glides.remove(node);
        }
    }
    QGraphicsView::mouseMoveEvent(event);
}

void NetworkView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !pressMoved)
        selectNode(pressedAddress);
    // Pinned again where the drag ended, so that the others make room there.
    if (event->button() != Qt::LeftButton || !pressMoved || pressedAddress < 0)
        return;
    if (onPlan()) {
        if (const Node* node = nodeWithAddress(pressedAddress))
            planMode->nodeDropped(*node);
    } else if (pressedAddress > 0) {
        nodes.pin(pressedAddress);
    }
}

void NetworkView::wheelEvent(QWheelEvent* event)
{
    // A horizontal wheel reports on x only; treat it like the vertical one.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    scaleView(std::pow(2.0, -delta / 240.0));
    event->accept();
}

void NetworkView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        scaleView(keyZoomStep);
        break;
    case Qt::Key_Minus:
        scaleView(1 / keyZoomStep);
        break;
    case Qt::Key_Space:
    case Qt::Key_Enter:
        scatterNodes();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Consumed so that the arrows do not scroll the view.
        break;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}

void NetworkView::scatterNodes()
{
    // The plan's places are the user's, one by one.
    if (onPlan())
        return;
    const QList<QGraphicsItem*> all = networkScene->items();
    QHash<int, QPoint> fallen;
    for (QGraphicsItem* item : all) {
        if (item->type() != Node::Type)
            continue;
        const int x = std::rand() % 300 - 150;
        const int y = std::rand() % 300 - 150;
        auto* node = static_cast<Node*>(item);
        glides.remove(node);
        node->setPos(x, y);
        fallen.insert(node->address(), QPoint(x, y));
    }
    // Scattered nodes stay where they fell until the next Arrange.
    fallen.remove(0);
    nodes.setPins(fallen);
}

void NetworkView::arrangeNetwork(bool keepPins)
{
    const QSize shape = maximumViewportSize();
    if (!shape.isEmpty())
        nodes.setLayoutAspect(qreal(shape.width()) / shape.height());
    nodes.arrange(keepPins);
    applyPendingChanges();
    // The whole network in view again, as it now stands.
    if (camera->isFollowing())
        fitNetwork();
}

void NetworkView::glideTo(const QList<std::pair<Node*, QPointF>>& moves)
{
    if (moves.isEmpty())
        return;
    // Every glide under way starts again from where its node stands, so that
    // all arrive together, none with a jump.
    for (auto other = glides.begin(); other != glides.end(); ++other)
        other->from = other.key()->pos();
    for (const auto& [node, to] : moves) {
        if (node->pos() == to)
            glides.remove(node);
        else
            glides.insert(node, Glide{node->pos(), to});
    }
    // Past this many, a frame of the glide would take longer than a frame:
    // the nodes go to their places at once.
    if (glides.size() > mostGliding) {
        glide.stop();
        glideStep(1);
        return;
    }
    glide.stop();
    if (glides.isEmpty())
        return;
    QList<Edge*> moving;
    for (auto gliding = glides.cbegin(); gliding != glides.cend(); ++gliding)
        moving.append(gliding.key()->edges());
    edgeLayer->lift(moving);
    glide.start();
}

bool NetworkView::isGlidingMany() const
{
    return glides.size() > tiledGliding;
}

void NetworkView::glideStep(qreal progress)
{
    placing = true;
    movingMany = isGlidingMany();
    if (!movingMany) {
        for (auto moving = glides.cbegin(); moving != glides.cend(); ++moving) {
            const Glide& way = moving.value();
            moving.key()->setPos(way.from + (way.to - way.from) * progress);
        }
    } else {
        // Where each moved node and edge showed, and now shows. Both stand in
        // the scene itself, the edges at its origin.
        const QTransform toViewport = viewportTransform();
        RepaintTiles swept(viewport()->rect());
        // So many go at once that they change most of the map: it is
        // painted whole, without a look at each.
        if (glides.size() > mostGliding)
            swept.add(viewport()->rect());
        // Zoomed in, most of what moves is out of sight: a cheap look in the
        // scene first.
        const QRectF seen = mapToScene(viewport()->rect().adjusted(-4, -4, 4, 4)).boundingRect();
        const auto sweep = [&](const QGraphicsItem& item, const QPointF& at) {
            if (swept.isWhole() || !item.isVisible())
                return;
            const QRectF box = item.boundingRect().translated(at);
            if (box.intersects(seen))
                swept.add(shownArea(box, toViewport));
        };
        for (auto moving = glides.cbegin(); moving != glides.cend(); ++moving) {
            Node* node = moving.key();
            const Glide& way = moving.value();
            sweep(*node, node->pos());
            node->setPos(way.from + (way.to - way.from) * progress);
            sweep(*node, node->pos());
        }
        // Each edge once, though both its ends moved: by its child, or by
        // its parent when the child stays.
        for (auto moving = glides.cbegin(); moving != glides.cend(); ++moving) {
            for (Edge* edge : moving.key()->edges()) {
                if (edge->sourceNode() == moving.key() || !glides.contains(edge->sourceNode())) {
                    sweep(*edge, QPointF());
                    edge->adjust(false);
                    sweep(*edge, QPointF());
                }
            }
        }
        viewport()->update(swept.region());
        if (selectedAddress != -1)
            selectionMark->refresh();
    }
    movingMany = false;
    placing = false;
    if (progress >= 1) {
        glides.clear();
        edgeLayer->land();
    }
}

void NetworkView::setAlertRules(AlertRules* rules)
{
    disconnect(alertMarks);
    disconnect(lostToRules);
    alertRules = rules;
    for (const NodeItemEntry& entry : nodeItems->inAnyOrder())
        entry.node->setAlertMark(rules && rules->isInAlert(entry.node->address()));
    if (!rules)
        return;
    alertMarks = connect(rules, &AlertRules::alertStateChanged, this, [this](int address, bool on) {
        if (Node* node = nodeWithAddress(address))
            node->setAlertMark(on);
    });
    lostToRules = connect(this, &NetworkView::nodeLost, rules, [this](int address) {
        if (alertRules)
            alertRules->nodeTimedOut(address, nodeTimeoutMs);
    });
}

QMenu* NetworkView::nodeMenu(int address, QWidget* parent)
{
    if (address <= 0 || !nodeWithAddress(address))
        return nullptr;
    auto* menu = new QMenu(parent);
    if (namesSite) {
        QAction* name = menu->addAction(tr("Name…"));
        name->setObjectName(QStringLiteral("nameNodeAct"));
        connect(name, &QAction::triggered, this, [this, address] { emit nameRequested(address); });
        QAction* note = menu->addAction(tr("Note…"));
        note->setObjectName(QStringLiteral("noteNodeAct"));
        connect(note, &QAction::triggered, this, [this, address] { emit noteRequested(address); });
    }
    if (alertRules) {
        QAction* mute = menu->addAction(tr("Mute alerts for this node"));
        mute->setCheckable(true);
        mute->setChecked(alertRules->isMuted(address));
        AlertRules* rules = alertRules;
        connect(mute, &QAction::toggled, rules,
                [rules, address](bool on) { rules->setMuted(address, on); });
    }
    planMode->addMenuActions(*menu, address);
    if (nodes.isPinned(address) && !onPlan()) {
        NodeList* list = &nodes;
        connect(menu->addAction(tr("Unpin")), &QAction::triggered, list,
                [list, address] { list->unpin(address); });
    }
    mapFocus->addMenuActions(*menu, address);
    return menu;
}

void NetworkView::setSite(const Site* names)
{
    if (namesSite)
        disconnect(namesSite, nullptr, this, nullptr);
    namesSite = names;
    planMode->setSite(names);
    if (namesSite) {
        connect(namesSite, &Site::changed, this,
                [this](int address) { showName(nodeWithAddress(address)); });
        connect(namesSite, &Site::replaced, this, [this] {
            for (const NodeItemEntry& entry : nodeItems->inAnyOrder())
                showName(entry.node);
        });
    }
    for (const NodeItemEntry& entry : nodeItems->inAnyOrder())
        showName(entry.node);
    // The focus's text matches names too.
    mapFocus->setNameLookup(
        [this](int address) { return namesSite ? namesSite->name(address) : QString(); });
}

void NetworkView::showName(Node* node) const
{
    // The sink is the dongle: its ball says so, and it has no name of its own.
    if (node && node->role() != NodeRole::Sink)
        node->setCaption(namesSite ? namesSite->name(node->address()) : QString());
}

void NetworkView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(nodeMenu(addressAt(event->pos()), this));
    if (!menu) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    menu->exec(event->globalPos());
}
