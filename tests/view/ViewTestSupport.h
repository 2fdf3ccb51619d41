#pragma once

#include "model/NodeList.h"
#include "model/TreeAddressing.h"
#include "view/MapOverlays.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QMouseEvent>
#include <algorithm>
#include <iterator>

// Merges one report into the node list, as the decoder does.
inline int report(NodeList& nodes, int address, int temperature = 20, int voltageTenths = 33)
{
    auto* record = new NodeRecord;
    record->address = address;
    record->temperature = temperature;
    record->voltageTenths = voltageTenths;
    return nodes.insertOrUpdate(record, true);
}

// The end devices of every router under the sink: dozens of nodes, spread
// along one row in the old placement and laid out in many in the tree.
inline void reportEndDevicesOfEveryRouter(NodeList& nodes)
{
    using namespace TreeAddressing;
    for (int router = 0; router < maxRouters; ++router) {
        const int top = 1 + router * blockSize(0);
        for (int child = 0; child < maxEndDevices; ++child)
            report(nodes, top + 1 + maxRouters * blockSize(1) + child);
    }
}

// Largest difference of any channel of any pixel; images of two sizes
// differ throughout.
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                                qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

inline NodeRecord* recordOf(const NodeList& nodes, int address)
{
    return nodes.recordOf(address);
}

inline Node* itemOf(const NetworkView& view, int address)
{
    return view.items().node(address);
}

// The view's n-th ball and edge in the list's order.
inline NodeItemEntry itemAt(const NetworkView& view, int n)
{
    return *std::next(view.items().begin(), n);
}

inline NodeItemEntry lastItem(const NetworkView& view)
{
    return itemAt(view, view.items().count() - 1);
}

// Mouse events as the viewport gets them from the window system.
inline void sendMouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    // sendEvent() delivers at once, so the event can live on the stack and its handlers have run
    // when this returns.
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

inline void drag(QWidget* viewport, QPoint from, QPoint to)
{
    sendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A move has no button of its own, only the one held. It goes through the midpoint first: from
    // (0, 0) to (10, 20) by way of (5, 10).
    sendMouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

inline void click(QWidget* viewport, QPoint at)
{
    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// The ring and path of the selected node, as the view's scene holds it.
inline const SelectionMark* selectionMarkOf(const NetworkView& view)
{
    for (const QGraphicsItem* item : view.scene()->items()) {
        if (item->type() == SelectionMark::Type)
            return static_cast<const SelectionMark*>(item);
    }
    return nullptr;
}
