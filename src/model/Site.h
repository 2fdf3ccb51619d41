#pragma once

#include "model/NodeFilter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <optional>

// What the user knows of one node, kept in the site by its address.
struct SiteEntry
{
    QString name;
    QString note;
    // Where the user pinned it on the tree, and where it sits on the floor plan.
    std::optional<QPointF> treePlace;
    std::optional<QPointF> planPlace;

    bool isEmpty() const { return name.isEmpty() && note.isEmpty() && !treePlace && !planPlace; }
};

// The floor plan of a site: the picture's file as taken, and how it lies
// under the map.
struct FloorPlan
{
    // Map units per picture pixel lie within these.
    static constexpr double smallestScale = 1e-3;
    static constexpr double largestScale = 1e3;

    // "png", "jpeg" or "svg"; empty with no picture.
    QString format;
    QByteArray image;
    // Where the picture's top left corner lies on the map, and map units per
    // picture pixel.
    QPointF origin;
    qreal scale = 1;
    // 0 shows the picture as it is, 1 fades it to white.
    qreal dim = 0;

    bool isEmpty() const { return image.isEmpty(); }
    // Where a point of the picture (in its pixels) lies on the map, and back.
    QPointF toMap(QPointF onPicture) const { return origin + onPicture * scale; }
    QPointF toPicture(QPointF onMap) const { return (onMap - origin) / scale; }
    bool operator==(const FloorPlan& other) const
    {
        return format == other.format && image == other.image && origin == other.origin &&
               scale == other.scale && dim == other.dim;
    }
    bool operator!=(const FloorPlan& other) const { return !(*this == other); }
};

// A name, and maybe a note, given to one node from outside (an import).
struct SiteNaming
{
    int address = 0;
    QString name;
    // Left as it was when absent.
    std::optional<QString> note;
};

// What the user knows of one network: the site's own name and an entry per
// node address. Whoever shows a node reads it from here and follows
// changed(); whoever keeps it on disk follows edited().
class Site : public QObject
{
    Q_OBJECT

public:
    // Longer texts are cut, wherever they come from.
    static constexpr int maxNameLength = 64;
    static constexpr int maxNoteLength = 1000;
    static constexpr int largestAddress = 0xFFFF;

    explicit Site(QObject* parent = nullptr);

    QString title() const { return siteTitle; }
    // Empty when the node has no name.
    QString name(int address) const;
    QString note(int address) const;
    SiteEntry entry(int address) const { return entries.value(address); }
    int count() const { return int(entries.size()); }
    // Addresses whose name holds `text`, ignoring case, in address order.
    QList<int> named(const QString& text) const;

    // The user's edits: each announced by edited() and changed(). Texts are
    // trimmed and cut to their longest; an empty name removes it.
    void setName(int address, const QString& name);
    void setNote(int address, const QString& note);
    // Several names and notes at once (an import), announced by one edited().
    void setNames(const QList<SiteNaming>& rows);

    // Where the user pinned the node on the tree; none unpins it.
    void setTreePlace(int address, std::optional<QPointF> place);
    // Address -> pinned place of every node that has one.
    QHash<int, QPointF> treePlaces() const;

    // Where the node sits on the floor plan, in the picture's pixels; none
    // takes it off the plan.
    void setPlanPlace(int address, std::optional<QPointF> place);
    // Address -> plan place of every node that has one.
    QHash<int, QPointF> planPlaces() const;

    // The floor plan; empty when the site has none. Each change is
    // announced by planEdited().
    const FloorPlan& plan() const { return floorPlan; }
    void setPlan(const FloorPlan& plan);

    // How the user left the map: the routers folded and the focus.
    QSet<int> folded() const { return folds; }
    NodeFilter focus() const { return focused; }
    // Announced by mapEdited() when they change.
    void setFolded(const QSet<int>& routers);
    void setFocus(const NodeFilter& filter);

    // Another site in place of this one (opened, not edited): announced by
    // replaced() alone.
    void replace(const QString& title, QHash<int, SiteEntry> all, QSet<int> folded = {},
                 NodeFilter focus = {}, FloorPlan plan = {});

    // A name or note as the site keeps it: trimmed, one line, cut to `longest`.
    static QString cleaned(const QString& text, int longest);

signals:
    // What a node shows of the site may have changed.
    void changed(int address);
    // The user changed these entries; what is kept on disk follows.
    void edited(const QList<int>& addresses);
    // Every entry may have changed.
    void replaced();
    // The folds or the focus changed; what is kept on disk follows.
    void mapEdited();
    // The floor plan changed (its picture, place, scale or dim).
    void planEdited();

private:
    void store(int address, SiteEntry entry);
    // One text of one entry, cleaned, kept and announced if it changed.
    void edit(int address, QString SiteEntry::*text, const QString& value, int longest);
    void place(int address, std::optional<QPointF> SiteEntry::*where, std::optional<QPointF> at);

    QString siteTitle;
    QHash<int, SiteEntry> entries;
    QSet<int> folds;
    NodeFilter focused;
    FloorPlan floorPlan;
};
