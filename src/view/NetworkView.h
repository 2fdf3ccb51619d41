#pragma once

#include "NodeDb.h"

#include <QGraphicsView>
#include <QList>

class Node;
class Edge;
class QGraphicsScene;

// One entry per record of the node list, at the same index.
struct NodeItemEntry
{
    Node* node = nullptr;
    Edge* edge = nullptr;
};

class NetworkView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit NetworkView(QWidget* mainWindow);
    ~NetworkView() override;

    void addNodeItem(int index);
    void addEdgeItem(int index, int parentIndex);
    void updateNodeItem(int index);
    void setNodeState(int state, int index);
    void removeAllNodeItems();
    void startNodeTimer();
    void stopNodeTimer();
    void refreshTemperatureUnit();
    void itemMoved(int address);
    void scaleView(qreal factor);
    void removeNodeItem(int index);

protected:
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QGraphicsScene* scene = nullptr;
    int timerId = 0;
    int nodeTimeoutMs = 0;
    QList<NodeItemEntry> nodeItems;
    NodeDb nodeDb;
};
