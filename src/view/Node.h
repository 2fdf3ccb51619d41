#pragma once

#include "model/NodeList.h"
#include "view/TextLabel.h"

#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QObject>
#include <QPen>
#include <QPointer>
#include <QRadialGradient>

class BallLayer;
class Edge;
class NetworkView;

// Link state shown by the sink's item.
enum SinkState {
    SinkDisconnected = 1,
    SinkReading = 2,
    SinkIdle = 3,
    SinkNoResponse = 4,
    SinkReplaying = 5,
};

// One node of the network as a ball: the sink with the dongle's link state,
// a sensor node with its temperature, address, last report time and voltage.
class Node : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum { Type = UserType + 1 };
    // Above the edges, under the overlays.
    static constexpr qreal zValueOfBalls = 1;

    explicit Node(NetworkView* view);
    ~Node() override;

    // Takes the record's address, values and position.
    void setFromRecord(const NodeRecord& record);
    // Takes the record's values after a report, and its position if placement moved it.
    void updateFromRecord(const NodeRecord& record, bool moved);
    void setState(int state);
    void reloadTemperatureUnit();
    void addEdge(Edge* edge);
    void removeEdgesFrom(int sourceAddress);
    bool applyTargetPos();
    int address() const { return nodeAddress; }
    NodeRole role() const { return nodeRole; }
    NetworkView* networkView() const { return view; }

    const QList<Edge*>& edges() const { return edgeList; }
    bool isFlashing() const { return flash; }
    // A warning mark on the ball while one of the node's alerts lasts.
    void setAlertMark(bool on);
    bool hasAlertMark() const { return alertMark; }
    // The user's name for the node, written under the ball; empty for none.
    void setCaption(const QString& text);
    QString caption() const { return captionText; }
    // Where the caption is drawn.
    static QRect captionRect();
    // The user placed the node: a small pin on its upper left.
    void setPinMark(bool on);
    bool hasPinMark() const { return pinMark; }

    // What paint() draws, so that the looks can be checked without pixels.
    QString sinkText() const;
    QRect sinkTextRect() const;
    QString temperatureText() const;
    QString addressText() const;
    QString timeText() const;
    QString voltageText() const;
    // The role sentence, then the address, parent and latest values; the
    // scene shows this when the pointer rests on the node.
    QString toolTipText() const;
    // Where the address alone is drawn when the full labels are too small.
    static QRect compactAddressRect();
    QRadialGradient fillGradient(bool pressed) const;
    QPen outlinePen() const;
    QColor ballColor() const { return color; }
    QPen textPen() const;

    // A layer draws the ball from now on: the ball tells it where it goes
    // and asks for its own repaints.
    void drawnBy(BallLayer* layer);
    // Whether it has items of its own (a fold's count), which the layer
    // draws with it.
    bool wearsItems() const { return wornItems > 0; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // What paint() draws, at this level of detail, pressed or not. Drawing
    // shows a flash, and ends it.
    void draw(QPainter* painter, qreal scale, bool pressed);
    // Draws what draw() would at the transform `at`, into a painter whose own
    // transform is none, where that is the ball alone, copied from its
    // picture; false, with nothing drawn, where it is more. A layer drawing
    // thousands of balls so spares the painter a change of transform each.
    bool drawUnplaced(QPainter* painter, const QTransform& at, qreal ratio, qreal scale,
                      bool sunken);
    int type() const override { return Type; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Asks for the ball's repaint where it shows.
    void refresh();
    void takeValues(const NodeRecord& record);
    // The ball with its shadow and outline.
    static QRectF ballBounds();
    // Shadow, gradient fill and outline.
    void drawBall(QPainter* painter, bool pressed) const;
    // The ball as a copy of a shared picture of its look; false where the
    // painter's transform is more than a zoom and a shift.
    bool copyBall(QPainter* painter, bool pressed) const;
    // The shared picture of the ball's look at this transform (device pixels
    // `ratio` a pixel), and where it goes untransformed; none where the
    // transform is more than a zoom and a shift, or the ball too large.
    const QImage* ballPicture(const QPainter& painter, const QTransform& world, qreal ratio,
                              bool pressed, QPointF* at) const;
    static void blitBall(QPainter* painter, const QImage& picture, const QPointF& at);
    void markReported();
    void drawAlertMark(QPainter* painter) const;
    static void drawPinMark(QPainter* painter);
    // Lays the four labels out again if their values changed.
    void prepareLabels();

    NodeRole nodeRole = NodeRole::Unclassified;
    int state = 0;
    int nodeAddress = 0;
    int temperature = 0;
    int voltageTenths = 0;
    QList<Edge*> edgeList;
    QPointF targetPos;
    NetworkView* view = nullptr;
    QColor color;
    QColor darkColor;
    QFont sinkFont;
    QFont addressFont;
    QFont temperatureFont;
    QFont voltageFont;
    QFont timeFont;
    QFont compactAddressFont;
    // Wall clock for the label, in ms since the epoch; ages are kept by the list.
    qint64 lastReportMs = 0;
    bool flash = false;
    bool alertMark = false;
    bool pinMark = false;
    int flashTimerId = 0;
    bool tempInCelsius = true;
    TextLabel temperatureLabel;
    TextLabel addressLabel;
    TextLabel timeLabel;
    TextLabel voltageLabel;
    TextLabel compactAddressLabel;
    QFont captionFont;
    QString captionText;
    TextLabel captionLabel;
    QRectF captionPlate;
    bool labelsStale = true;
    // Goes with the scene, which may delete it before the ball.
    QPointer<BallLayer> layer;
    int wornItems = 0;
};
