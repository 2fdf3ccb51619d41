/*
 * Keeps what the user recorded about a network's nodes in a hash by address, along with the map's
 * folds, focus and floor plan. An edit of one entry checks the address, changes a copy, stores it
 * and then emits edited() and changed(). Setters for a single value stay silent when nothing
 * differs, while setNames() announces every accepted row and replace() swaps everything under one
 * signal.
 */
#include "model/Site.h"

#include <algorithm>

Site::Site(QObject* parent) : QObject(parent) {}

QString Site::name(int address) const
{
    const auto found = entries.constFind(address);
    return found == entries.constEnd() ? QString() : found->name;
}

QString Site::note(int address) const
{
    const auto found = entries.constFind(address);
    return found == entries.constEnd() ? QString() : found->note;
}

QList<int> Site::named(const QString& text) const
{
    QList<int> found;
    const QString wanted = text.trimmed();
    // An empty search would match every name, so it finds nothing instead.
    if (wanted.isEmpty())
        return found;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (it->name.contains(wanted, Qt::CaseInsensitive))
            found.append(it.key());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The limit must be at least 1, since the last character of the cut text is read. With 64, an
// emoji that fills units 64 and 65 is dropped whole and 63 units remain.
QString Site::cleaned(const QString& text, int longest)
{
    // One line: a caption and a CSV field have no room for more.
    QString line = text.simplified();
    if (line.size() > longest) {
        line.truncate(longest);
        // Never half of a surrogate pair.
        if (line.back().isHighSurrogate())
            line.chop(1);
    }
    return line;
}

// An entry with nothing left in it is removed, so count() leaves out a node whose last text or
// place was cleared.
void Site::store(int address, SiteEntry entry)
{
    if (entry.isEmpty())
        entries.remove(address);
    else
        entries.insert(address, std::move(entry));
}

void Site::edit(int address, QString SiteEntry::*text, const QString& value, int longest)
{
    if (address < 0 || address > largestAddress)
        return;
    SiteEntry entry = entries.value(address);
    const QString taken = cleaned(value, longest);
    // Compared after cleaning, so extra blanks around the same text are no change. Clearing a text
    // the node never had also ends here.
    if (taken == entry.*text)
        return;
    entry.*text = taken;
    store(address, std::move(entry));
    emit edited({address});
    emit changed(address);
}

void Site::setName(int address, const QString& name)
{
    edit(address, &SiteEntry::name, name, maxNameLength);
}

void Site::setNote(int address, const QString& note)
{
    edit(address, &SiteEntry::note, note, maxNoteLength);
}

void Site::place(int address, std::optional<QPointF> SiteEntry::*where, std::optional<QPointF> at)
{
    if (address < 0 || address > largestAddress)
        return;
    SiteEntry entry = entries.value(address);
    // Two absent places are equal, so unpinning a node that has no place announces nothing.
    if (entry.*where == at)
        return;
    entry.*where = at;
    store(address, std::move(entry));
    emit edited({address});
    emit changed(address);
}

void Site::setTreePlace(int address, std::optional<QPointF> place)
{
    // The parameter hides the method of the same name, hence this->.
    this->place(address, &SiteEntry::treePlace, place);
}

void Site::setPlanPlace(int address, std::optional<QPointF> place)
{
    this->place(address, &SiteEntry::planPlace, place);
}

namespace {
QHash<int, QPointF> placesOf(const QHash<int, SiteEntry>& entries,
                             std::optional<QPointF> SiteEntry::*where)
{
    QHash<int, QPointF> places;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        if (const std::optional<QPointF>& at = (*entry).*where)
            places.insert(entry.key(), *at);
    }
    return places;
}
} // namespace

QHash<int, QPointF> Site::treePlaces() const
{
    return placesOf(entries, &SiteEntry::treePlace);
}

QHash<int, QPointF> Site::planPlaces() const
{
    return placesOf(entries, &SiteEntry::planPlace);
}

void Site::setPlan(const FloorPlan& plan)
{
    if (plan == floorPlan)
        return;
    floorPlan = plan;
    emit planEdited();
}

void Site::setNames(const QList<SiteNaming>& rows)
{
    QList<int> addresses;
    for (const SiteNaming& row : rows) {
        if (row.address < 0 || row.address > largestAddress)
            continue;
        // Read afresh for each row: when an address comes twice the later name wins, and the
        // earlier note stays if the later row has none.
        SiteEntry entry = entries.value(row.address);
        entry.name = cleaned(row.name, maxNameLength);
        if (row.note)
            entry.note = cleaned(*row.note, maxNoteLength);
        store(row.address, std::move(entry));
        addresses.append(row.address);
    }
    if (addresses.isEmpty())
        return;
    // unique() only drops equal neighbours, so the sort must come first.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    // Sent once all rows are stored, so a listener that reads any of these nodes sees the finished
    // import.
    emit edited(addresses);
    for (int address : std::as_const(addresses))
        emit changed(address);
}

void Site::replace(const QString& title, QHash<int, SiteEntry> all, QSet<int> folded,
                   NodeFilter focus, FloorPlan plan)
{
    floorPlan = std::move(plan);
    siteTitle = title;
    entries = std::move(all);
    folds = std::move(folded);
    focused = std::move(focus);
    // Everything is in place before the signal, so listeners never read a mix of two sites.
    emit replaced();
}

void Site::setFolded(const QSet<int>& routers)
{
    if (routers == folds)
        return;
    folds = routers;
    emit mapEdited();
}

void Site::setFocus(const NodeFilter& filter)
{
    if (filter == focused)
        return;
    focused = filter;
    emit mapEdited();
}
