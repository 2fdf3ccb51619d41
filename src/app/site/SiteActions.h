#pragma once

#include "app/site/SiteStore.h"

#include <QObject>
#include <QString>

class NetworkView;
class NodeTableModel;
class PublisherSlot;
class QMainWindow;
class QMenu;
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

    SiteActions(QMainWindow& window, QMenu* siteMenu, const Shown& shown);

    SiteStore& store() { return sites; }
    // At start: the site given (made if it does not exist yet), else the
    // last one; then the names of `namesCsv`, if given, imported into it.
    // Every failure is told in a box that names the file and the reason.
    void start(const QString& siteFile, const QString& namesCsv);
    // The dialogs' work, for the menu and for tests.
    bool openSite(const QString& path);
    bool newSite(const QString& path);
    bool saveSiteAs(const QString& path);
    bool importNames(const QString& csvPath);
    // Asks for the node's name, showing the one it has.
    void askName(int address);

private:
    // With the site's suffix when the user typed none.
    static QString withSuffix(QString path);
    bool told(bool ok, const QString& title);

    QMainWindow& window;
    SiteStore sites;
};
