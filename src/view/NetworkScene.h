#pragma once

#include <QGraphicsScene>
#include <QList>

struct NodeItemEntry;

// The scene of a network view. Its background holds every edge, under the
// nodes: a view that caches its background then copies thousands of edges
// in one go instead of drawing an anti-aliased line for each on every frame.
class NetworkScene : public QGraphicsScene
{
public:
    NetworkScene(const QList<NodeItemEntry>* entries, QObject* parent);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    // A node's tooltip carries its latest values, put together when shown
    // rather than on every report.
    void helpEvent(QGraphicsSceneHelpEvent* event) override;

private:
    const QList<NodeItemEntry>* entries = nullptr;
};
