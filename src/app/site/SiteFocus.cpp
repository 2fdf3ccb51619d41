/*
 * Keeps folds and filter alike in site and map: the site's go to the map at construction and on
 * replaced(), the user's changes go back.
 */
#include "app/site/SiteFocus.h"

#include "model/Site.h"
#include "view/MapFocus.h"

SiteFocus::SiteFocus(Site& site, MapFocus& focus, QObject* parent)
    : QObject(parent), site(site), focus(focus)
{
    connect(&site, &Site::replaced, this, &SiteFocus::takeFromSite);
    connect(&focus, &MapFocus::filterChanged, this, [this](const NodeFilter& filter) {
        if (!taking)
            this->site.setFocus(filter);
    });
    connect(&focus, &MapFocus::foldsChanged, this, [this](const QSet<int>& routers) {
        if (!taking)
            this->site.setFolded(routers);
    });
    takeFromSite();
}

void SiteFocus::takeFromSite()
{
    // Without the flag, signals from the first setter could write to the site before its filter is
    // read.
    taking = true;
    focus.setFolded(site.folded());
    focus.setFilter(site.focus());
    taking = false;
}
