#pragma once

#include <QObject>

class MapFocus;
class Site;

// The map comes back as the user left it: the site in use keeps which
// routers are folded and what the map is focused on, and gives them back
// when it is opened.
class SiteFocus : public QObject
{
    Q_OBJECT

public:
    SiteFocus(Site& site, MapFocus& focus, QObject* parent = nullptr);

private:
    void takeFromSite();

    Site& site;
    MapFocus& focus;
    // What the site itself gives is not written back to it.
    bool taking = false;
};
