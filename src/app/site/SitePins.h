#pragma once

#include <QObject>

class NodeList;
class Site;

// The nodes the user placed stay where they were put across starts: the
// pins of the site in use go to the node list, and every pin or unpin goes
// into the site, which keeps it in its file.
class SitePins : public QObject
{
    Q_OBJECT

public:
    SitePins(Site& site, NodeList& nodes, QObject* parent = nullptr);

private:
    void takeFromSite();

    Site& site;
    NodeList& nodes;
    // Pins the site itself gives are not written back to it.
    bool taking = false;
};
