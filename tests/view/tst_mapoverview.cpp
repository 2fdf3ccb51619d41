// The overview in the map's corner: there only while the view leaves part of
// the network out, outlining what the view shows, moving the view where it is
// clicked or dragged, and hidden for good once the user hides it.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "model/Settings.h"
#include "view/MapOverview.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QTest>
#include <memory>

namespace {
const QColor outlineColor(220, 40, 40);

// Routers at three depths and leaves under them: wider than a close view.
const int addresses[] = {1, 2, 3, 22, 23, 5181, 5182, 5183, 863, 864, 0x143E, 0x143F, 0x179C};

std::unique_ptr<NetworkView> shownNetwork(NodeList& nodes)
{
    nodes.setArranged(true);
    auto view = std::make_unique<NetworkView>(nodes);
    view->resize(900, 700);
    for (int address : addresses)
        report(nodes, address);
    view->applyPendingChanges();
    view->arrangeNetwork();
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    if (!QTest::qWaitFor([&view] { return !view->isGliding(); }, 5000))
        return nullptr;
    return view;
}

// The network zoomed in this far, once the overview has come.
std::unique_ptr<NetworkView> zoomedIn(NodeList& nodes, qreal zoom)
{
    auto view = shownNetwork(nodes);
    if (!view)
        return nullptr;
    view->scaleView(zoom);
    if (!QTest::qWaitFor([&view] { return view->overview()->isVisible(); }))
        return nullptr;
    // A redraw still due from the arrange would move the picture under the pointer.
    view->overview()->refresh();
    return view;
}

QPointF viewCentre(const NetworkView& view)
{
    return view.mapToScene(view.viewport()->rect().center());
}

// How far apart two scene points may be once one overview pixel is mapped
// back to the scene: the pointer lands on whole pixels.
qreal onePixel(const MapOverview& overview)
{
    return QLineF(overview.toScene(QPointF(0, 0)), overview.toScene(QPointF(1, 1))).length();
}
} // namespace

class TestMapOverview : public ViewTestCase
{
    Q_OBJECT

private slots:
    void shownOnlyWhileSomeIsLeftOut();
    void outlineIsTheShownPart();
    void clickCentresTheViewThere();
    void dragPansTheView();
    void hiddenStaysHiddenAfterRestart();
    void newNodesShowWithoutARedrawPerReport();
};

void TestMapOverview::shownOnlyWhileSomeIsLeftOut()
{
    const auto view = shownNetwork(nodeList());
    QVERIFY(view);
    MapOverview* overview = view->overview();
    view->fitNetwork();
    QTRY_VERIFY(!overview->isVisible());

    view->scaleView(4);
    QTRY_VERIFY(overview->isVisible());
    // In the viewport's bottom right corner, inside it.
    const QRect port = view->viewport()->geometry();
    QVERIFY(port.contains(overview->geometry()));
    QVERIFY(overview->geometry().right() > port.center().x());
    QVERIFY(overview->geometry().bottom() > port.center().y());

    view->fitNetwork();
    QTRY_VERIFY(!overview->isVisible());
}

void TestMapOverview::outlineIsTheShownPart()
{
    const auto view = zoomedIn(nodeList(), 3);
    QVERIFY(view);
    MapOverview* overview = view->overview();
    QVERIFY(overview->coveredScene().contains(view->networkBounds()));

    const auto check = [&] {
        const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
        const QRectF outline = overview->outline();
        const qreal pixel = onePixel(*overview);
        // Where the shown part lies inside the network, the outline is it.
        const QRectF inside = shown & overview->coveredScene();
        const QRectF outlined =
            QRectF(overview->toScene(outline.topLeft()), overview->toScene(outline.bottomRight())) &
            overview->coveredScene();
        QVERIFY2(QLineF(inside.topLeft(), outlined.topLeft()).length() < 2 * pixel,
                 qPrintable(QStringLiteral("%1 %2").arg(inside.x()).arg(outlined.x())));
        QVERIFY(QLineF(inside.bottomRight(), outlined.bottomRight()).length() < 2 * pixel);
        // And it is drawn: red on its left side, which the view just moved.
        const QImage drawn = overview->grab().toImage();
        const QPoint side(int(outline.left()), int(outline.center().y()));
        QCOMPARE(drawn.pixelColor(side), outlineColor);
    };
    check();
    // A scroll moves the outline with it.
    view->centerOn(itemOf(*view, 0x179C));
    QTRY_COMPARE(overview->grab().toImage().pixelColor(int(overview->outline().center().x()),
                                                       int(overview->outline().top())),
                 outlineColor);
    check();
}

void TestMapOverview::clickCentresTheViewThere()
{
    const auto view = zoomedIn(nodeList(), 4);
    QVERIFY(view);
    MapOverview* overview = view->overview();

    for (int address : {0x143F, 0, 5183}) {
        const QPointF ball = itemOf(*view, address)->pos();
        QTest::mouseClick(overview, Qt::LeftButton, {}, overview->fromScene(ball).toPoint());
        QVERIFY2(QLineF(viewCentre(*view), ball).length() < 1.5 * onePixel(*overview),
                 qPrintable(QString::number(address)));
        QVERIFY(!view->isFollowing());
    }
}

void TestMapOverview::dragPansTheView()
{
    const auto view = zoomedIn(nodeList(), 4);
    QVERIFY(view);
    MapOverview* overview = view->overview();

    const QPoint from = overview->fromScene(itemOf(*view, 0)->pos()).toPoint();
    const QPoint to = overview->fromScene(itemOf(*view, 0x179C)->pos()).toPoint();
    // The view centres by whole pixels of its own.
    const qreal near = 5 / view->transform().m11();
    QTest::mousePress(overview, Qt::LeftButton, {}, from);
    QVERIFY(QLineF(viewCentre(*view), overview->toScene(from)).length() < near);
    // Each step of the drag brings its point to the middle, not only the end.
    const QPoint halfway = (from + to) / 2;
    QTest::mouseMove(overview, halfway);
    QVERIFY(QLineF(viewCentre(*view), overview->toScene(halfway)).length() < near);
    QTest::mouseMove(overview, to);
    QTest::mouseRelease(overview, Qt::LeftButton, {}, to);
    QVERIFY(QLineF(viewCentre(*view), itemOf(*view, 0x179C)->pos()).length() <
            1.5 * onePixel(*overview));
}

void TestMapOverview::hiddenStaysHiddenAfterRestart()
{
    {
        const auto view = shownNetwork(nodeList());
        QVERIFY(view);
        QVERIFY(view->overview()->isWanted());
        view->scaleView(4);
        QTRY_VERIFY(view->overview()->isVisible());
        view->overview()->setWanted(false);
        QVERIFY(!view->overview()->isVisible());
    }
    const auto view = shownNetwork(nodeList());
    QVERIFY(view);
    QVERIFY(!view->overview()->isWanted());
    view->scaleView(4);
    view->overview()->refresh();
    QCoreApplication::processEvents();
    QVERIFY(!view->overview()->isVisible());

    view->overview()->setWanted(true);
    QVERIFY(view->overview()->isVisible());
    QVERIFY(Settings::showOverview());
}

// A node that joins shows in the picture within a refresh; the reports of
// nodes already there leave the picture as it is.
void TestMapOverview::newNodesShowWithoutARedrawPerReport()
{
    const auto view = zoomedIn(nodeList(), 4);
    QVERIFY(view);
    MapOverview* overview = view->overview();
    overview->refresh();

    for (int i = 0; i < 50; ++i)
        report(nodeList(), addresses[i % std::size(addresses)], i);
    view->applyPendingChanges();
    QVERIFY(!overview->isRedrawDue());

    report(nodeList(), 31091); // deep: the network grows
    view->applyPendingChanges();
    QVERIFY(overview->isRedrawDue());
    QTRY_VERIFY_WITH_TIMEOUT(overview->coveredScene().contains(itemOf(*view, 31091)->pos()),
                             4 * MapOverview::refreshMs);
}

QTEST_MAIN(TestMapOverview)
#include "tst_mapoverview.moc"
