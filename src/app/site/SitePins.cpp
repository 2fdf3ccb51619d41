/*
 * Mirrors pins between the site and the node list: the site's places are loaded at construction
 * and on replaced(), and later pins and unpins are written back.
 */
#include "app/site/SitePins.h"

#include "model/NodeList.h"
#include "model/Site.h"

SitePins::SitePins(Site& site, NodeList& nodes, QObject* parent)
    : QObject(parent), site(site), nodes(nodes)
{
    connect(&site, &Site::replaced, this, &SitePins::takeFromSite);
    connect(&nodes, &NodeList::pinned, this, [this](int address, QPoint place) {
        if (!taking)
            this->site.setTreePlace(address, QPointF(place));
    });
    connect(&nodes, &NodeList::unpinned, this, [this](int address) {
        if (!taking)
            this->site.setTreePlace(address, std::nullopt);
    });
    takeFromSite();
}

void SitePins::takeFromSite()
{
    taking = true;
    const QHash<int, QPointF> places = site.treePlaces();
    // Another site's pins go with it.
    const QList<int> before = nodes.pinnedPlaces().keys();
    // keys() made a separate list, so unpinning cannot disturb this loop.
    for (int address : before) {
        if (!places.contains(address))
            nodes.unpin(address);
    }
    QHash<int, QPoint> pins;
    // Places are rounded to whole points, (10.6, 4.2) to (11, 4); the site keeps its fractions, as
    // nothing is written back while taking.
    for (auto place = places.cbegin(); place != places.cend(); ++place)
        pins.insert(place.key(), place->toPoint());
    nodes.setPins(pins);
    taking = false;
}
