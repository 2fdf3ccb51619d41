/*
 * Dims, hides and badges the items of the map according to one filter, a set of folded routers and
 * an optional predicate for nodes to leave out. A change to one of these is stored, then apply()
 * rebuilds the hidden, held and dimmed sets from the node list and brings the items in line with
 * them. Filter and fold changes emit their signal only afterwards, so listeners find the new
 * state. Timers and added items lead to the same pass.
 */
#include "view/MapFocus.h"

#include "model/NodeText.h"
#include "model/ReportClock.h"
#include "view/Edge.h"
#include "view/MapOverlays.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

namespace {
void setShown(QGraphicsItem& item, bool on)
{
    if (item.isVisible() == on)
        return;
    // Qt does not always paint again where a hidden item was.
    repaintWhereShown(item);
    item.setVisible(on);
    // repaintWhereShown skips an invisible item, so the call above serves hiding and this one
    // serves showing.
    repaintWhereShown(item);
}

// In the upper right corner of the ball's box, on its rim: within the box, the
// badge is painted again wherever the ball is (see repaintWhereShown).
constexpr qreal badgeRight = 54;
constexpr qreal badgeTop = -52;
constexpr qreal badgeHeight = 20;

QFont badgeFont()
{
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    return font;
}
} // namespace

FoldBadge::FoldBadge(QGraphicsItem* router) : QGraphicsItem(router)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setCount(0);
}

void FoldBadge::setCount(int count)
{
    // The constructor calls with 0, which equals `held` from the start; without the test for an
    // empty text the badge would never get its box.
    if (count == held && !text.isEmpty())
        return;
    prepareGeometryChange();
    held = count;
    text = QStringLiteral("+%1").arg(count);
    // Half the height is added as padding: a text 24 wide gives 24 + 10 = 34, so the box runs from
    // x = 20 to 54. The width is never less than the height, which leaves room for the round ends.
    const qreal width =
        std::max(badgeHeight, QFontMetrics(badgeFont()).horizontalAdvance(text) + badgeHeight / 2);
    box = QRectF(badgeRight - width, badgeTop, width, badgeHeight);
    update();
}

QRectF FoldBadge::boundingRect() const
{
    return box.adjusted(-1, -1, 1, 1);
}

void FoldBadge::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(QPen(Qt::white, 2));
    painter->setBrush(QColor(40, 40, 90));
    painter->drawRoundedRect(box, badgeHeight / 2, badgeHeight / 2);
    painter->setFont(badgeFont());
    painter->drawText(box, Qt::AlignCenter, text);
}

MapFocus::MapFocus(NetworkView& networkView) : QObject(&networkView), view(networkView)
{
    refresh.setSingleShot(true);
    refresh.setInterval(refreshMs);
    connect(&refresh, &QTimer::timeout, this, &MapFocus::apply);
    silenceTick.setInterval(1000);
    connect(&silenceTick, &QTimer::timeout, this, &MapFocus::apply);
    connect(&view, &NetworkView::itemsAdded, this, [this] {
        if (!isIdle())
            apply();
    });
    connect(&view.nodeList(), &NodeList::valuesChanged, this, &MapFocus::reportCame);
    view.viewport()->installEventFilter(this);
}

bool MapFocus::isIdle() const
{
    return wanted.kind == NodeFilter::Kind::All && folds.isEmpty() && dimmed.isEmpty() &&
           hidden.isEmpty() && !leftOut;
}

// A running timer is not restarted, so steady reports cannot keep putting the pass off: a burst
// leads to one apply(), refreshMs after its first report.
void MapFocus::reportCame()
{
    // A report changes the match of the value and silence filters only.
    if ((wanted.kind == NodeFilter::Kind::LowVoltage || wanted.kind == NodeFilter::Kind::Silent) &&
        !refresh.isActive())
        refresh.start();
}

void MapFocus::setFilter(const NodeFilter& filter)
{
    if (filter == wanted)
        return;
    wanted = filter;
    if (wanted.kind == NodeFilter::Kind::Silent)
        silenceTick.start();
    else
        silenceTick.stop();
    apply();
    emit filterChanged(wanted);
}

void MapFocus::setNameLookup(NodeFilterMatcher::NameLookup lookup)
{
    names = std::move(lookup);
    if (wanted.kind == NodeFilter::Kind::Text)
        apply();
}

void MapFocus::fold(int router)
{
    if (folds.contains(router) || !hasChildren(router))
        return;
    folds.insert(router);
    apply();
    emit foldsChanged(folds);
}

void MapFocus::unfold(int router)
{
    if (!folds.remove(router))
        return;
    apply();
    emit foldsChanged(folds);
}

void MapFocus::setLeftOut(std::function<bool(int)> out)
{
    leftOut = std::move(out);
    apply();
}

void MapFocus::setFolded(const QSet<int>& routers)
{
    // Unlike fold(), this does not ask for children, so a router that is not in the list yet can
    // be folded in advance; apply() passes over it until it has a record.
    if (routers == folds)
        return;
    folds = routers;
    apply();
    emit foldsChanged(folds);
}

void MapFocus::toggleFold(int address)
{
    if (folds.contains(address))
        unfold(address);
    else
        fold(address);
}

bool MapFocus::hasChildren(int address) const
{
    const NodeList& nodes = view.nodeList();
    const int index = nodes.indexOfAddress(address);
    return index > 0 && nodes.indexOfChild(index + 1, address) >= 0;
}

void MapFocus::apply()
{
    refresh.stop();
    const NodeList& nodes = view.nodeList();
    // Who is under whom, once for all the folds.
    QHash<int, QList<int>> children;
    NodeRecord* record = nullptr;
    for (int i = 1; nodes.nodeAt(i, record); ++i)
        children[record->parentAddress].append(record->address);
    hidden.clear();
    held.clear();
    for (int router : std::as_const(folds)) {
        if (!nodes.recordOf(router))
            continue;
        int count = 0;
        // Walks down from the router, with `under` holding the nodes still to visit. With 3 and 4
        // under 2, and 5 under 3, folding 2 hides 3, 4 and 5 and counts 3. The router itself stays
        // visible unless another fold lies above it, and a node inside nested folds counts in each
        // of them.
        QList<int> under = children.value(router);
        while (!under.isEmpty()) {
            const int address = under.takeLast();
            hidden.insert(address);
            ++count;
            under += children.value(address);
        }
        held.insert(router, count);
    }

    const NodeFilterMatcher matcher(wanted, nodes, ReportClock::nowMs(), names);
    dimmed.clear();
    // Routers wearing a badge now: the folded ones, and those to take it off.
    const QSet<int> wasBadged = std::exchange(badged, QSet<int>(held.keyBegin(), held.keyEnd()));
    for (const NodeItemEntry& entry : view.items().inAnyOrder()) {
        Node* node = entry.node;
        const NodeRecord* shown = nodes.recordOf(node->address());
        const bool dim = shown && !matcher.matches(*shown);
        const bool gone = hidden.contains(node->address()) || (leftOut && leftOut(node->address()));
        if (dim)
            dimmed.insert(node->address());
        const qreal opacity = dim ? dimmedOpacity : 1.0;
        // Setting a value an item already has still costs it a repaint.
        if (node->opacity() != opacity)
            node->setOpacity(opacity);
        setShown(*node, !gone);

        const bool folded = held.contains(node->address());
        if (!folded && !wasBadged.contains(node->address()))
            continue;
        // The badge is found among the ball's children rather than remembered. Only balls folded
        // now or at the last pass get this far, which spares the others the search.
        FoldBadge* badge = nullptr;
        for (QGraphicsItem* child : node->childItems()) {
            if (child->type() == FoldBadge::Type)
                badge = static_cast<FoldBadge*>(child);
        }
        const bool made = folded && !badge;
        if (made)
            badge = new FoldBadge(node);
        if (folded) {
            const int count = held.value(node->address());
            // A new badge already counts 0, so without `made` a fold with no nodes left under it
            // would get no repaint here.
            if (made || badge->count() != count) {
                badge->setCount(count);
                // The ball's layer draws it, where the scene never painted it.
                repaintWhereShown(*badge);
            }
        } else if (badge) {
            // Must come before the delete, while the badge can still tell its area.
            repaintWhereShown(*badge);
            delete badge;
        }
    }
    // An edge is drawn in full between two nodes in focus only; the edge into
    // a fold goes with the node it leads to.
    for (const NodeItemEntry& entry : view.items().inAnyOrder()) {
        if (!entry.edge)
            continue;
        // This needs a second loop: an edge looks up both its ends in `dimmed`, which is complete
        // only after the first.
        const int from = entry.node->address();
        const int to = entry.edge->destNode()->address();
        const qreal opacity = dimmed.contains(from) || dimmed.contains(to) ? dimmedOpacity : 1.0;
        if (entry.edge->opacity() != opacity)
            entry.edge->setOpacity(opacity);
        const bool ends = !leftOut || (!leftOut(from) && !leftOut(to));
        // Only the start is looked up in `hidden`: a folded router is not hidden by its own fold,
        // so its own edge onward stays.
        setShown(*entry.edge, !hidden.contains(from) && ends);
    }
    if (hidden.contains(view.selectedNode()))
        view.selectNode(-1);
}

void MapFocus::addMenuActions(QMenu& menu, int address)
{
    const NodeRecord* record = view.nodeList().recordOf(address);
    if (!record || address <= 0)
        return;
    if (!menu.isEmpty())
        menu.addSeparator();
    const bool focused = wanted.kind == NodeFilter::Kind::Subtree && wanted.subtreeRoot == address;
    QAction* focus = menu.addAction(focused ? tr("Show all nodes") : tr("Focus on this subtree"));
    // `focused` is captured as it was when the menu was built, so the action does what its text
    // says even if the filter has changed since.
    connect(focus, &QAction::triggered, this, [this, address, focused] {
        NodeFilter filter;
        if (!focused) {
            filter.kind = NodeFilter::Kind::Subtree;
            filter.subtreeRoot = address;
        }
        setFilter(filter);
    });
    // Tested before the children, so a folded router that has lost them can still be unfolded. The
    // count is the one from the last apply().
    if (folds.contains(address)) {
        QAction* open = menu.addAction(tr("Unfold (%1 nodes)").arg(held.value(address)));
        connect(open, &QAction::triggered, this, [this, address] { unfold(address); });
    } else if (hasChildren(address)) {
        QAction* close = menu.addAction(tr("Fold this subtree"));
        connect(close, &QAction::triggered, this, [this, address] { fold(address); });
    }
}

bool MapFocus::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: other events come while the view is being taken down,
    // when it must not be asked anything.
    if (event->type() == QEvent::MouseButtonDblClick && watched == view.viewport()) {
        const int address = view.addressAt(static_cast<QMouseEvent*>(event)->pos());
        if (address > 0 && (folds.contains(address) || hasChildren(address))) {
            toggleFold(address);
            // Consumed, so the view does not also act on this double click; on a node with nothing
            // to fold it passes on.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
