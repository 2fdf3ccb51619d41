#pragma once

#include "model/Site.h"

#include <QObject>
#include <QString>

class NetworkView;
class QAction;
class QMainWindow;
class QMenu;

// The site's floor plan: File > Site > Floor plan… takes a picture into the
// site, the entries after it fit, scale, dim or remove it, and the Plan
// action (F10) shows the map over it. Where the user puts a node on the plan
// goes into the site at once.
class PlanActions : public QObject
{
    Q_OBJECT

public:
    // A picture file larger than this is refused unread.
    static constexpr qint64 largestFile = 64 << 20;
    static constexpr qreal scaleStep = 1.25;

    // Fills `siteMenu` when there is one; drives the window's "planAct".
    PlanActions(QMainWindow& window, NetworkView& view, Site& site, QMenu* siteMenu);

    // The picture at `path` as a plan's, checked; false with `error` naming
    // the file and the reason.
    static bool readPicture(const QString& path, FloorPlan& plan, QString& error);
    // The dialogs' work, for the menu and for tests: the picture becomes the
    // site's plan, fitted to the view and shown; false, with the reason in a box.
    bool takePicture(const QString& path);
    void fitPlan();
    void scalePlan(qreal factor);
    void setDim(qreal dim);
    void removePlan();

private:
    void showState();

    QMainWindow& window;
    NetworkView& view;
    Site& site;
    QAction* toggle = nullptr;
    QList<QAction*> planEntries;
    QList<QAction*> dims;
};
