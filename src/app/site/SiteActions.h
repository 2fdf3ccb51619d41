#pragma once

#include "app/site/SiteStore.h"

#include <QObject>
#include <QString>
#include <functional>

class NetworkView;
class NodeTableModel;
class PlanActions;
class PublisherSlot;
class QMainWindow;
class SessionRecorder;

// File > Site (New…, Open…, Save as…, Import names…) and naming a node from
// its menu, over the one SiteStore; the site's names go to every place that
// shows a node.
class SiteActions : public QObject
{
    Q_OBJECT

public:
    struct Shown
    {
        NetworkView* view = nullptr;
        NodeTableModel* table = nullptr;
        PublisherSlot* publishing = nullptr;
        SessionRecorder* sessions = nullptr;
    };

    // Fills File > Site, which WindowMenus made, if the window has it.
    SiteActions(QMainWindow& window, const Shown& shown);

    // Opens the site used last, so that it is in use before the first
    // capture starts and records its name.
    // Before the window: the site given on the command line becomes the
    // last one used, made if it does not exist yet. False, with the reason
    // in a box, when it cannot be used; the last one is then kept.
    static bool chooseAtStart(const QString& siteFile);
    SiteStore& store() { return sites; }
    // The floor plan's entries; nullptr without a map.
    PlanActions* plan() const { return plans; }
    // The dialogs' work, for the menu and for tests.
    bool openSite(const QString& path);
    bool newSite(const QString& path);
    bool saveSiteAs(const QString& path);
    bool importNames(const QString& csvPath);
    // Asks for the node's name, showing the one it has.
    void askName(int address);
    // Asks for the note on the node, showing the one it has.
    void askNote(int address);

private:
    // Asks for one text of the node's entry and hands it to the site.
    void askText(const QString& title, const QString& label, const QString& text, int longest,
                 const std::function<void(const QString&)>& take);
    // With the site's suffix when the user typed none.
    static QString withSuffix(QString path);
    bool told(bool ok, const QString& title);

    QMainWindow& window;
    SiteStore sites;
    PlanActions* plans = nullptr;
};
