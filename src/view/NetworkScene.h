#pragma once

#include <QGraphicsScene>

// The scene of a network view.
class NetworkScene : public QGraphicsScene
{
public:
    explicit NetworkScene(QObject* parent);

protected:
    // A node's tooltip carries its latest values, put together when shown
    // rather than on every report.
    void helpEvent(QGraphicsSceneHelpEvent* event) override;
};
