/*
 * Switches a network view between two sets of node positions, those in the records and those on
 * the site's floor plan. The site's plan comes in through takePlan() and the user's choice through
 * setWanted(); both lead to update(), which sets `shown`, and the placing of nodes, the tray and
 * the mouse handling go by that flag. What the user drags, drops or removes is not written to the
 * site here: it goes out as a signal, and the map follows once the site reports the change. Such
 * reports restart one timer, which places the nodes and fills the tray again.
 */
#include "view/PlanMode.h"

#include "model/NodeText.h"
#include "view/MapFocus.h"
#include "view/NetworkView.h"
#include "view/Node.h"
#include "view/PlanImage.h"
#include "view/PlanTray.h"

#include <QDropEvent>
#include <QGraphicsScene>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

namespace {
// A fitted plan leaves this much of the view around it.
constexpr qreal fitShare = 0.95;
} // namespace

PlanMode::PlanMode(NetworkView& networkView) : QObject(&networkView), view(networkView)
{
    // Made without a parent: addItem() hands the picture to the scene, which then owns it.
    picture = new PlanImage;
    picture->setVisible(false);
    view.scene()->addItem(picture);
    connect(picture, &PlanImage::failed, this, &PlanMode::pictureFailed);
    // Once decoded, the picture may widen what the view fits.
    connect(picture, &PlanImage::ready, &view, &NetworkView::networkReshaped);

    // With no interval, a burst of starts within one pass of the event loop ends in a single
    // timeout.
    placesChanged.setSingleShot(true);
    placesChanged.setInterval(0);
    connect(&placesChanged, &QTimer::timeout, this, [this] {
        placeAll();
        view.focus()->apply();
        fillTray();
    });

    trayList = new PlanTray(&view);
    trayList->hide();
    trayTitle = new QLabel(tr("Not on the plan yet: drag them onto it"), &view);
    trayTitle->setObjectName(QStringLiteral("planTrayTitle"));
    trayTitle->setWordWrap(true);
    trayTitle->setMargin(4);
    trayTitle->hide();
    // Both are watched: the view for its resizes, the viewport for the mouse and for drags, which
    // arrive there.
    view.installEventFilter(this);
    view.viewport()->installEventFilter(this);

    NodeList& nodes = view.nodeList();
    const auto refill = [this] {
        if (shown)
            fillTray();
    };
    connect(&view, &NetworkView::itemsAdded, this, refill);
    connect(&nodes, &NodeList::nodeRemoved, this, refill);
    connect(&nodes, &NodeList::cleared, this, refill);
}

void PlanMode::setSite(const Site* names)
{
    if (site)
        disconnect(site, nullptr, this, nullptr);
    site = names;
    if (site) {
        connect(site, &Site::replaced, this, &PlanMode::takePlan);
        connect(site, &Site::planEdited, this, &PlanMode::takePlan);
        // An import changes many nodes at once: looked at once for all.
        connect(site, &Site::changed, &placesChanged, [this] {
            if (shown)
                placesChanged.start();
        });
    }
    takePlan();
}

void PlanMode::setWanted(bool on)
{
    // Kept even while the site has no plan, so that the plan appears as soon as takePlan() finds
    // one.
    wanted = on;
    update();
}

void PlanMode::takePlan()
{
    const FloorPlan plan = site ? site->plan() : FloorPlan();
    if (plan.image != shownImage) {
        shownImage = plan.image;
        if (plan.isEmpty())
            picture->clear();
        else
            picture->setPicture(plan.image, plan.format);
    }
    // The item scales about its own origin, the picture's top left corner, so that corner stays at
    // plan.origin whatever the scale.
    picture->setPos(plan.origin);
    picture->setScale(plan.scale);
    picture->setDim(plan.dim);
    // If update() switches the plan on or off, it places the nodes itself; the timer is needed
    // only when the plan was shown before and still is.
    const bool was = shown;
    update();
    // Another site, or a new place or scale of the plan: the nodes on it
    // follow, and the tray shows who is not on it.
    if (shown && was)
        placesChanged.start();
}

void PlanMode::update()
{
    const bool on = wanted && hasPlan();
    if (on == shown)
        return;
    // Set before the calls below, since placeOf() and layoutTray() read it.
    shown = on;
    picture->setVisible(on);
    view.focus()->setLeftOut(
        on ? std::function<bool(int)>([this](int address) { return !isOnPlan(address); })
           : std::function<bool(int)>());
    placeAll();
    if (on)
        fillTray();
    // When the plan goes off, this is what hides the tray and gives its room back; it comes before
    // the fit, which depends on the room the map has.
    layoutTray();
    view.fitNetwork();
    emit shownChanged(on);
}

void PlanMode::placeAll()
{
    const NodeList& nodes = view.nodeList();
    for (const NodeItemEntry& entry : view.items()) {
        // An item whose record is gone stays where it is.
        if (const NodeRecord* record = nodes.recordOf(entry.node->address()))
            entry.node->setPos(placeOf(*record));
    }
}

QPointF PlanMode::placeOf(const NodeRecord& record) const
{
    if (shown) {
        // `shown` is set only when hasPlan() holds, so there is a site to ask. `movedBy` is zero
        // except during a drag of the plan, when it carries the nodes along with the picture.
        if (const std::optional<QPointF> at = site->entry(record.address).planPlace)
            return site->plan().toMap(*at) + movedBy;
    }
    return QPointF(record.x, record.y);
}

bool PlanMode::isOnPlan(int address) const
{
    return site && site->entry(address).planPlace.has_value();
}

QRectF PlanMode::bounds() const
{
    QRectF all = picture->sceneBoundingRect();
    for (const NodeItemEntry& entry : view.items().inAnyOrder()) {
        // Nodes that are hidden do not widen what is fitted.
        if (entry.node->isVisible())
            all |= entry.node->sceneBoundingRect();
    }
    return all;
}

void PlanMode::nodeDropped(const Node& node)
{
    if (shown)
        emit placed(node.address(), onPicture(node.pos()));
}

bool PlanMode::movePlan(QEvent* event)
{
    // The type is checked before the cast below, which is valid for mouse events only.
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = view.mapToScene(mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        // Address 0 is the sink, so any address from 0 up means a node is under the cursor; that
        // press is left to the view.
        if (!shown || mouse->button() != Qt::LeftButton ||
            !(mouse->modifiers() & Qt::ShiftModifier) ||
            view.addressAt(mouse->position().toPoint()) >= 0)
            return false;
        grabbedAt = at;
        return true;
    }
    if (!grabbedAt)
        return false;
    // The whole way from the grab, not the last step, so nothing adds up over many moves. Grabbed
    // at (100, 50) and now at (130, 70), it is (30, 20), and a plan at (10, 10) is drawn at (40,
    // 30).
    movedBy = at - *grabbedAt;
    picture->setPos(site->plan().origin + movedBy);
    placeAll();
    if (type == QEvent::MouseButtonRelease) {
        // The origin is worked out before `movedBy` is cleared, and the drag is over before the
        // signal goes out: a slot that places the nodes by the new origin would otherwise add the
        // shift twice.
        const QPointF origin = site->plan().origin + movedBy;
        grabbedAt.reset();
        movedBy = QPointF();
        emit moved(origin);
    }
    return true;
}

QPointF PlanMode::onPicture(QPointF onMap) const
{
    // A node put beside the plan stays at its rim.
    const QPointF at = site->plan().toPicture(onMap);
    // Known from the picture's header, so a node can be dropped while the decoding still runs. On
    // a picture of 800 by 600, (-20, 650) becomes (0, 600).
    const QSize size = picture->pictureSize();
    return QPointF(std::clamp<qreal>(at.x(), 0, size.width()),
                   std::clamp<qreal>(at.y(), 0, size.height()));
}

void PlanMode::addMenuActions(QMenu& menu, int address)
{
    if (!shown || !isOnPlan(address))
        return;
    QAction* remove = menu.addAction(tr("Remove from plan"));
    remove->setObjectName(QStringLiteral("removeFromPlanAct"));
    connect(remove, &QAction::triggered, this,
            [this, address] { emit placed(address, std::nullopt); });
}

FloorPlan PlanMode::fittedToView(FloorPlan plan) const
{
    QSize size;
    // The size is filled in only when there is no fault, and an empty one is a fault, so the
    // divisions below never meet a zero.
    if (!PlanImage::fault(plan.image, plan.format, &size).isEmpty())
        return plan;
    const QRectF area = view.mapToScene(view.viewport()->rect()).boundingRect();
    // The tighter side decides. A view of 1000 by 600 map units and a picture of 2000 by 1000
    // pixels give 0.95 * min(0.5, 0.6) = 0.475, if the limits allow it: 950 by 475 units, centred
    // in the view.
    plan.scale =
        std::clamp(fitShare * std::min(area.width() / size.width(), area.height() / size.height()),
                   FloorPlan::smallestScale, FloorPlan::largestScale);
    plan.origin = area.center() - QPointF(size.width(), size.height()) * plan.scale / 2;
    return plan;
}

void PlanMode::fillTray()
{
    QList<PlanTray::Row> rows;
    const NodeList& nodes = view.nodeList();
    for (const NodeItemEntry& entry : view.items().inAnyOrder()) {
        const int address = entry.node->address();
        if (isOnPlan(address) || !nodes.recordOf(address))
            continue;
        const QString name = address == 0 ? tr("Sink") : site->name(address);
        const QString text = name.isEmpty() ? NodeText::address(address)
                                            : tr("%1 (%2)").arg(name, NodeText::address(address));
        rows.append({address, text});
    }
    // The items were taken in any order; sorting by address keeps the rows steady from one fill to
    // the next.
    std::sort(rows.begin(), rows.end(),
              [](const PlanTray::Row& a, const PlanTray::Row& b) { return a.address < b.address; });
    trayList->setRows(rows);
    layoutTray();
}

void PlanMode::layoutTray()
{
    // Beside the map, not over it: the map makes room.
    const bool wanted = shown && trayList->count() > 0;
    // Set before the viewport's geometry is read, as title and list are placed against its left
    // edge: with that edge at 170 they start at 0.
    view.setLeftPanelWidth(wanted ? PlanTray::width : 0);
    const QRect port = view.viewport()->geometry();
    const int titleHeight = trayTitle->heightForWidth(PlanTray::width);
    trayTitle->setGeometry(port.left() - PlanTray::width, port.top(), PlanTray::width, titleHeight);
    trayList->setGeometry(port.left() - PlanTray::width, port.top() + titleHeight, PlanTray::width,
                          port.height() - titleHeight);
    trayTitle->setVisible(wanted);
    trayList->setVisible(wanted);
}

bool PlanMode::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: other events come while the view is being taken down,
    // when it must not be asked anything.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    // Only the view's own resize counts, since layoutTray() itself can resize the viewport. The
    // event is passed on, as the view needs it too.
    if (watched == &view && event->type() == QEvent::Resize) {
        layoutTray();
        return false;
    }
    if (watched != view.viewport())
        return false;
    if (movePlan(event))
        return true;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!shown || !PlanTray::addressIn(drag->mimeData()))
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<int> address = PlanTray::addressIn(drop->mimeData());
        // Tests whether there is an address, not its value: the sink, address 0, can be dropped as
        // well.
        if (!shown || !address)
            return false;
        drop->acceptProposedAction();
        const QPointF at = view.mapToScene(drop->position().toPoint());
        emit placed(*address, onPicture(at));
        return true;
    }
    default:
        return false;
    }
}
