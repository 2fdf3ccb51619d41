#pragma once

#include "model/Site.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <optional>

class NetworkView;
class Node;
class PlanImage;
class PlanTray;
class QLabel;
class QMenu;
struct NodeRecord;

// The map over the site's floor plan: the same nodes and edges, each node at
// its place on the plan, the plan's picture under them, and the nodes not on
// the plan yet in a tray along the left side, from which they are dragged
// onto it. The records keep their places in the tree, so that the tree comes
// back as it was.
class PlanMode : public QObject
{
    Q_OBJECT

public:
    explicit PlanMode(NetworkView& view);

    // The plan and the places on it come from this site, which must outlive
    // the view; nullptr for none.
    void setSite(const Site* site);
    // The user's choice; the plan is shown while the site has one.
    void setWanted(bool on);
    bool isWanted() const { return wanted; }
    bool isOn() const { return shown; }
    bool hasPlan() const { return site && !site->plan().isEmpty(); }

    PlanImage* image() const { return picture; }
    PlanTray* tray() const { return trayList; }

    // Where the map shows the node: on the plan when it has a place there
    // and the plan is shown, else where its record places it.
    QPointF placeOf(const NodeRecord& record) const;
    bool isOnPlan(int address) const;
    // The plan and the nodes on it, in the map's units.
    QRectF bounds() const;
    // The user let go of a node dragged over the plan: its place follows.
    void nodeDropped(const Node& node);
    // "Remove from plan" for a node on the plan.
    void addMenuActions(QMenu& menu, int address);
    // The plan moved and scaled so that its whole picture fills the map as
    // the view shows it now; as it was when the picture cannot be read.
    FloorPlan fittedToView(FloorPlan plan) const;

signals:
    // The user put the node there on the plan, in its picture's pixels, or
    // took it off (none).
    void placed(int address, std::optional<QPointF> onPicture);
    // The user dragged the plan (Shift and the left button) so that its
    // top left corner lies there on the map.
    void moved(QPointF origin);
    // The plan was shown or hidden.
    void shownChanged(bool on);
    // The plan's picture could not be decoded.
    void pictureFailed(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takePlan();
    void update();
    // Every node to where this mode shows it.
    void placeAll();
    void fillTray();
    void layoutTray();
    // A point of the map as a place on the picture, within it.
    QPointF onPicture(QPointF onMap) const;
    // Shift and the left button on the plan's background drag the plan.
    bool movePlan(QEvent* event);

    NetworkView& view;
    const Site* site = nullptr;
    PlanImage* picture = nullptr;
    PlanTray* trayList = nullptr;
    // Above the tray: what it holds and what to do with it.
    QLabel* trayTitle = nullptr;
    // The picture being shown, so that a new place or dim does not decode it again.
    QByteArray shownImage;
    QTimer placesChanged;
    // While the user drags the plan: where the drag took it and how far.
    std::optional<QPointF> grabbedAt;
    QPointF movedBy;
    bool wanted = false;
    bool shown = false;
};
