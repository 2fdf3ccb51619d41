// What the map draws over its nodes: the selection, the veil and the sink's
// state. They follow what they mark, never take the pointer from the node
// below, and stay out of an export.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "view/Edge.h"
#include "view/MapOverlays.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace {
const QColor selectionColor(255, 140, 0);

int pixelsOf(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == color ? 1 : 0;
    }
    return count;
}
} // namespace

class TestMapOverlays : public ViewTestCase
{
    Q_OBJECT

private slots:
    void selectionFollowsItsPath();
    void overlaysLeaveThePointerToNodes_data();
    void overlaysLeaveThePointerToNodes();
    void exportLeavesOverlaysOut();
};

// The ring goes with its node, and the path with any node along it.
void TestMapOverlays::selectionFollowsItsPath()
{
    NetworkView view(nodeList());
    report(nodeList(), 2); // under router 1, under the sink
    view.applyPendingChanges();
    view.selectNode(2);
    const auto mark = [&view] { return selectionMarkOf(view); };
    QVERIFY(mark());
    QVERIFY(mark()->covers(itemOf(view, 1)));
    QVERIFY(mark()->covers(itemOf(view, 0)));

    itemOf(view, 2)->setPos(2000, 900);
    QVERIFY(mark()->sceneBoundingRect().contains(QRectF(1938, 838, 124, 124)));
    itemOf(view, 1)->setPos(-1500, 300);
    for (int address : {2, 1}) {
        const Edge* up = view.items().edge(address);
        const QLineF line = up->sceneTransform().map(up->line());
        QVERIFY(mark()->sceneBoundingRect().contains(line.p1()));
        QVERIFY(mark()->sceneBoundingRect().contains(line.p2()));
    }

    view.selectNode(-1);
    QVERIFY(!mark()->isVisible());
    QVERIFY(!mark()->covers(itemOf(view, 1)));
}

void TestMapOverlays::overlaysLeaveThePointerToNodes_data()
{
    QTest::addColumn<bool>("live");

    QTest::newRow("under the selection") << true;
    QTest::newRow("under the selection and the veil") << false;
}

void TestMapOverlays::overlaysLeaveThePointerToNodes()
{
    QFETCH(bool, live);

    NetworkView view(nodeList());
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    report(nodeList(), 1);
    view.applyPendingChanges();
    view.fitNetwork();
    view.selectNode(1); // its ring and its path to the sink over both balls
    view.setLive(live);

    click(view.viewport(), view.mapFromScene(itemOf(view, 0)->pos()));
    QCOMPARE(view.selectedNode(), 0);
    click(view.viewport(), view.mapFromScene(itemOf(view, 1)->pos()));
    QCOMPARE(view.selectedNode(), 1);
    click(view.viewport(), QPoint(3, 3));
    QCOMPARE(view.selectedNode(), -1);
}

// An export shows the network as it is, not the view's selection or veil.
void TestMapOverlays::exportLeavesOverlaysOut()
{
    NetworkView view(nodeList());
    report(nodeList(), 2);
    view.applyPendingChanges();
    view.selectNode(2);
    view.setLive(false);
    const QRectF area = view.networkBounds().adjusted(-80, -80, 80, 80);
    QImage image(area.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.renderNetwork(&painter, QRectF(image.rect()), area);
    painter.end();

    QCOMPARE(pixelsOf(image, selectionColor), 0);
    // Unveiled: the edges are black.
    QVERIFY(pixelsOf(image, Qt::black) > 100);
    QCOMPARE(view.selectedNode(), 2);
    QVERIFY(!view.isLive());
}

QTEST_MAIN(TestMapOverlays)
#include "tst_mapoverlays.moc"
