#pragma once

#include "model/NodeFilter.h"

#include <QGraphicsItem>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

class NetworkView;
class QMenu;

// The count of nodes a folded router holds, on the router's ball.
class FoldBadge : public QGraphicsItem
{
public:
    enum { Type = UserType + 6 };

    explicit FoldBadge(QGraphicsItem* router);

    void setCount(int count);
    int count() const { return held; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

private:
    int held = 0;
    QString text;
    QRectF box;
};

// Focus and folds on the map. Nodes that do not match the focus are dimmed,
// not hidden, so that the tree keeps its shape; a folded router hides every
// node under it and wears the count of them.
//
// Nothing is done while there is no focus and no fold. With one, new items
// are dealt with as they come; a report can change a node's match, so the
// whole map is looked at again at most every refreshMs.
class MapFocus : public QObject
{
    Q_OBJECT

public:
    static constexpr qreal dimmedOpacity = 0.25;
    static constexpr int refreshMs = 250;

    explicit MapFocus(NetworkView& view);

    void setFilter(const NodeFilter& filter);
    const NodeFilter& filter() const { return wanted; }
    // Names, once known, match the text filter as addresses do.
    void setNameLookup(NodeFilterMatcher::NameLookup names);

    void fold(int router);
    void unfold(int router);
    bool isFolded(int router) const { return folds.contains(router); }
    QSet<int> folded() const { return folds; }
    void setFolded(const QSet<int>& routers);
    // The nodes a folded router holds; 0 when it is not folded.
    int heldBy(int router) const { return held.value(router); }

    // Dimmed by the focus, or hidden in a fold.
    bool isDimmed(int address) const { return dimmed.contains(address); }
    bool isHidden(int address) const { return hidden.contains(address); }

    // Focus on the node's subtree and fold or unfold it, for its context menu.
    void addMenuActions(QMenu& menu, int address);
    // A double click on a router folds or unfolds it.
    void toggleFold(int address);

    // Nodes the map leaves out whatever the focus (those not on the floor
    // plan), with the edges to and from them; empty for none.
    void setLeftOut(std::function<bool(int address)> leftOut);

    // Looks at every node again.
    void apply();

signals:
    void filterChanged(const NodeFilter& filter);
    void foldsChanged(const QSet<int>& routers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isIdle() const;
    bool hasChildren(int address) const;
    void reportCame();

    NetworkView& view;
    NodeFilter wanted;
    NodeFilterMatcher::NameLookup names;
    QSet<int> folds;
    QSet<int> dimmed;
    QSet<int> hidden;
    std::function<bool(int)> leftOut;
    QHash<int, int> held;
    QSet<int> badged;
    QHash<int, FoldBadge*> badges;
    QTimer refresh;
    // Silence grows without a report.
    QTimer silenceTick;
};
