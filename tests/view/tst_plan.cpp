// The map over a floor plan: nodes at their plan places over the picture,
// the unplaced ones in the tray, dropped from it onto the plan or dragged on
// it, the tree's places left alone; and the picture refused when it is no
// plan, or drawn from the copy nearest the zoom.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/Site.h"
#include "view/Edge.h"
#include "view/FindNodeField.h"
#include "view/MapFocus.h"
#include "view/NetworkView.h"
#include "view/Node.h"
#include "view/PlanImage.h"
#include "view/PlanMode.h"
#include "view/PlanTray.h"

#include <QBuffer>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <memory>

namespace {
QByteArray pictureBytes(QSize size, const char* format = "png")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 4));
    painter.drawRect(image.rect().adjusted(2, 2, -2, -2));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

FloorPlan smallPlan()
{
    FloorPlan plan;
    plan.format = QStringLiteral("png");
    plan.image = pictureBytes(QSize(400, 300));
    plan.origin = QPointF(-500, -300);
    plan.scale = 2.5;
    return plan;
}

// Sends a drop of `data` at `at` of the viewport, as a drag from the tray ends.
void dropOn(QWidget* viewport, QPoint at, QMimeData* data)
{
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}
} // namespace

class TestPlan : public ViewTestCase
{
    Q_OBJECT

private slots:
    void trayListsTheUnplacedNodes();
    void dropPlacesANode_data();
    void dropPlacesANode();
    void dragOnThePlanMovesThePlanPlaceOnly();
    void switchingModesKeepsBothPlaces();
    void shiftDragMovesThePlan();
    void removedFromThePlanGoesBackToTheTray();
    void followsASiteChange();
    void pictureRefused_data();
    void pictureRefused();
    void drawsFromTheNearestCopy();
    void decodesWhileTheGlobalPoolIsBusy();
    void findSaysWhyANodeIsNotShown_data();
    void findSaysWhyANodeIsNotShown();

private:
    // Nodes 0x0001 (under the sink), 0x0002 and 0x0003; 0x0001 and the sink
    // on the plan.
    void makeNetwork();

    std::unique_ptr<NetworkView> view;
    std::unique_ptr<Site> site;
};

// The window leaves the global pool one thread, for the raster engine's
// fills, which wait for it; a plan decoded there would wait behind them, and
// hold up every paint while it is decoded.
void TestPlan::decodesWhileTheGlobalPoolIsBusy()
{
    // Nothing shown, which a paint would wait for the busy pool to draw.
    view.reset();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore busy;
    // Busy for longer than the decoding may take, but not for ever.
    pool->start([&busy] { busy.tryAcquire(1, 8000); });
    const auto release = qScopeGuard([&] {
        busy.release();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
    });

    PlanImage image;
    QSignalSpy ready(&image, &PlanImage::ready);
    image.setPicture(pictureBytes(QSize(300, 200)), QStringLiteral("png"));
    QVERIFY(ready.wait(4000));
    QCOMPARE(image.pictureSize(), QSize(300, 200));
}

void TestPlan::makeNetwork()
{
    view = std::make_unique<NetworkView>(nodeList());
    site = std::make_unique<Site>();
    view->resize(900, 700);
    // As the window wires them: where the user puts a node goes into the site.
    connect(view->plan(), &PlanMode::placed, site.get(), &Site::setPlanPlace);
    for (int address : {0x0001, 0x0002, 0x0003})
        report(nodeList(), address);
    view->applyPendingChanges();
    site->setPlan(smallPlan());
    site->setPlanPlace(0x0001, QPointF(100, 50));
    site->setPlanPlace(0x0000, QPointF(20, 20));
    view->setSite(site.get());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

void TestPlan::trayListsTheUnplacedNodes()
{
    makeNetwork();
    PlanMode* plan = view->plan();
    QVERIFY(!plan->isOn());
    QVERIFY(!plan->tray()->isVisible());
    plan->setWanted(true);
    QVERIFY(plan->isOn());
    QVERIFY(plan->image()->isVisible());
    QCOMPARE(plan->tray()->addresses(), (QList<int>{0x0002, 0x0003}));
    QVERIFY(plan->tray()->isVisible());
    // Its title above it, both beside the map, not over it.
    const auto* title = view->findChild<QLabel*>(QStringLiteral("planTrayTitle"));
    QVERIFY(title && title->isVisible());
    QCOMPARE(title->geometry().bottom() + 1, plan->tray()->geometry().top());
    QVERIFY(plan->tray()->geometry().right() < view->viewport()->geometry().left());

    // On the plan: only the placed ones, where the plan puts them.
    QCOMPARE(itemOf(*view, 0x0001)->pos(), QPointF(-250, -175));
    QCOMPARE(itemOf(*view, 0x0000)->pos(), QPointF(-450, -250));
    QVERIFY(itemOf(*view, 0x0001)->isVisible());
    QVERIFY(!itemOf(*view, 0x0002)->isVisible());
    QVERIFY(!itemOf(*view, 0x0003)->isVisible());
    // An edge is drawn between two nodes on the plan only.
    int drawn = 0;
    for (const NodeItemEntry& entry : view->items()) {
        if (!entry.edge)
            continue;
        const int to = entry.edge->destNode()->address();
        QCOMPARE(entry.edge->isVisible(),
                 plan->isOnPlan(entry.node->address()) && plan->isOnPlan(to));
        drawn += entry.edge->isVisible();
    }
    QCOMPARE(drawn, 1);

    // A node that joins while the plan is shown waits in the tray.
    report(nodeList(), 0x0004);
    view->applyPendingChanges();
    QCOMPARE(plan->tray()->addresses(), (QList<int>{0x0002, 0x0003, 0x0004}));
    QVERIFY(!itemOf(*view, 0x0004)->isVisible());
    // And one that leaves, leaves it.
    nodeList().removeNode(nodeList().indexOfAddress(0x0003));
    QCOMPARE(plan->tray()->addresses(), (QList<int>{0x0002, 0x0004}));
}

void TestPlan::dropPlacesANode_data()
{
    QTest::addColumn<QByteArray>("carried");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QPointF>("onPicture");
    QTest::addColumn<QPointF>("placed");
    QTest::newRow("a node") << QByteArray("2") << true << true << QPointF(300, 200)
                            << QPointF(300, 200);
    // Beside the plan: at its rim.
    QTest::newRow("left of the plan")
        << QByteArray("2") << true << true << QPointF(-40, 120) << QPointF(0, 120);
    QTest::newRow("below the plan")
        << QByteArray("2") << true << true << QPointF(250, 330) << QPointF(250, 300);
    QTest::newRow("plan not shown")
        << QByteArray("2") << false << false << QPointF(300, 200) << QPointF();
    QTest::newRow("no address") << QByteArray("kitchen") << true << false << QPointF(300, 200)
                                << QPointF();
    QTest::newRow("address too high")
        << QByteArray("65536") << true << false << QPointF(300, 200) << QPointF();
    QTest::newRow("negative address")
        << QByteArray("-1") << true << false << QPointF(300, 200) << QPointF();
}

void TestPlan::dropPlacesANode()
{
    QFETCH(QByteArray, carried);
    QFETCH(bool, shown);
    QFETCH(bool, taken);
    QFETCH(QPointF, onPicture);
    QFETCH(QPointF, placed);
    makeNetwork();
    PlanMode* plan = view->plan();
    plan->setWanted(shown);
    QMimeData data;
    data.setData(QStringLiteral("application/x-lumenwick-node"), carried);

    const QPointF target = site->plan().toMap(onPicture);
    const QPoint at = view->mapFromScene(target);
    dropOn(view->viewport(), at, &data);
    QCOMPARE(site->entry(0x0002).planPlace.has_value(), taken);
    if (!taken)
        return;
    // Within the pixel the drop came to.
    const QPointF kept = *site->entry(0x0002).planPlace;
    QVERIFY2((kept - placed).manhattanLength() < 2 / view->transform().m11(),
             qPrintable(QStringLiteral("%1,%2").arg(kept.x()).arg(kept.y())));
    QTRY_COMPARE(plan->tray()->addresses(), QList<int>{0x0003});
    QVERIFY(itemOf(*view, 0x0002)->isVisible());
    QCOMPARE(itemOf(*view, 0x0002)->pos(), site->plan().toMap(kept));
}

void TestPlan::dragOnThePlanMovesThePlanPlaceOnly()
{
    makeNetwork();
    const QPoint tree(recordOf(nodeList(), 0x0001)->x, recordOf(nodeList(), 0x0001)->y);
    view->plan()->setWanted(true);
    const QPoint from = view->mapFromScene(itemOf(*view, 0x0001)->pos());
    const QPoint to = from + QPoint(60, 40);
    drag(view->viewport(), from, to);

    const qreal zoom = view->transform().m11();
    const QPointF moved = *site->entry(0x0001).planPlace - QPointF(100, 50);
    const QPointF wanted = QPointF(60, 40) / zoom / site->plan().scale;
    QVERIFY2((moved - wanted).manhattanLength() < 2 / zoom,
             qPrintable(QStringLiteral("%1,%2").arg(moved.x()).arg(moved.y())));
    // The tree keeps its place, and nothing was pinned there.
    QCOMPARE(QPoint(recordOf(nodeList(), 0x0001)->x, recordOf(nodeList(), 0x0001)->y), tree);
    QVERIFY(!nodeList().isPinned(0x0001));
    QVERIFY(!site->entry(0x0001).treePlace);
}

void TestPlan::shiftDragMovesThePlan()
{
    makeNetwork();
    // As the window wires it.
    connect(view->plan(), &PlanMode::moved, site.get(), [this](QPointF origin) {
        FloorPlan plan = site->plan();
        plan.origin = origin;
        site->setPlan(plan);
    });
    view->plan()->setWanted(true);
    const QPointF before = itemOf(*view, 0x0001)->pos();
    const QPointF origin = site->plan().origin;
    // On the plan's background, away from the nodes.
    const QPoint from = view->mapFromScene(site->plan().toMap(QPointF(380, 280)));
    const QPoint to = from + QPoint(-50, -30);
    const auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::ShiftModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // The nodes on it go along while it moves.
    const QPointF shift = view->mapToScene(to) - view->mapToScene(from);
    QCOMPARE(itemOf(*view, 0x0001)->pos(), before + shift);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);

    QCOMPARE(site->plan().origin, origin + shift);
    QCOMPARE(itemOf(*view, 0x0001)->pos(), before + shift);
    // The places on the picture stay; the tree is not touched.
    QCOMPARE(site->entry(0x0001).planPlace, std::optional<QPointF>(QPointF(100, 50)));
    QVERIFY(!nodeList().isPinned(0x0001));
}

void TestPlan::switchingModesKeepsBothPlaces()
{
    makeNetwork();
    QHash<int, QPointF> tree;
    for (const NodeItemEntry& entry : view->items())
        tree.insert(entry.node->address(), entry.node->pos());
    for (int round = 0; round < 2; ++round) {
        view->plan()->setWanted(true);
        QCOMPARE(itemOf(*view, 0x0001)->pos(), site->plan().toMap(QPointF(100, 50)));
        // A report that moves the record leaves the node where the plan has it.
        report(nodeList(), 0x0001, 21);
        view->applyPendingChanges();
        QCOMPARE(itemOf(*view, 0x0001)->pos(), site->plan().toMap(QPointF(100, 50)));
        view->plan()->setWanted(false);
        for (const NodeItemEntry& entry : view->items()) {
            QCOMPARE(entry.node->pos(), tree.value(entry.node->address()));
            QVERIFY(entry.node->isVisible());
            const NodeRecord* record = recordOf(nodeList(), entry.node->address());
            QCOMPARE(QPointF(record->x, record->y), tree.value(entry.node->address()));
        }
        for (const NodeItemEntry& entry : view->items()) {
            if (entry.edge)
                QVERIFY(entry.edge->isVisible());
        }
        QVERIFY(!view->plan()->tray()->isVisible());
    }
    QCOMPARE(site->entry(0x0001).planPlace, std::optional<QPointF>(QPointF(100, 50)));
}

void TestPlan::removedFromThePlanGoesBackToTheTray()
{
    makeNetwork();
    view->plan()->setWanted(true);
    std::unique_ptr<QMenu> menu(view->nodeMenu(0x0001, nullptr));
    auto* remove = menu->findChild<QAction*>(QStringLiteral("removeFromPlanAct"));
    QVERIFY(remove);
    remove->trigger();
    QVERIFY(!site->entry(0x0001).planPlace);
    QTRY_COMPARE(view->plan()->tray()->addresses(), (QList<int>{0x0001, 0x0002, 0x0003}));
    QVERIFY(!itemOf(*view, 0x0001)->isVisible());
    // A node not on the plan has no such entry, nor has any node in the tree.
    menu.reset(view->nodeMenu(0x0002, nullptr));
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("removeFromPlanAct")));
}

void TestPlan::followsASiteChange()
{
    makeNetwork();
    PlanMode* plan = view->plan();
    plan->setWanted(true);
    QSignalSpy shown(plan, &PlanMode::shownChanged);
    // A site without a plan: the tree, the choice kept.
    site->replace(QStringLiteral("Bare"), {});
    QVERIFY(!plan->isOn());
    QVERIFY(plan->isWanted());
    QVERIFY(!plan->image()->isVisible());
    QVERIFY(!plan->tray()->isVisible());
    for (const NodeItemEntry& entry : view->items())
        QVERIFY(entry.node->isVisible());
    // One with a plan and other places: shown at once, with its places.
    QHash<int, SiteEntry> entries;
    entries[0x0003].planPlace = QPointF(10, 10);
    FloorPlan other = smallPlan();
    other.origin = QPointF(0, 0);
    site->replace(QStringLiteral("Hall"), entries, {}, {}, other);
    QVERIFY(plan->isOn());
    QCOMPARE(shown.count(), 2);
    QCOMPARE(plan->tray()->addresses(), (QList<int>{0x0000, 0x0001, 0x0002}));
    QCOMPARE(itemOf(*view, 0x0003)->pos(), QPointF(25, 25));
    QVERIFY(!itemOf(*view, 0x0001)->isVisible());
    // From one site with a plan to another: its places and its tray.
    entries.clear();
    entries[0x0001].planPlace = QPointF(40, 40);
    site->replace(QStringLiteral("Yard"), entries, {}, {}, smallPlan());
    QVERIFY(plan->isOn());
    QTRY_COMPARE(plan->tray()->addresses(), (QList<int>{0x0000, 0x0002, 0x0003}));
    QCOMPARE(itemOf(*view, 0x0001)->pos(), site->plan().toMap(QPointF(40, 40)));
    QVERIFY(itemOf(*view, 0x0001)->isVisible());
    QVERIFY(!itemOf(*view, 0x0003)->isVisible());
}

void TestPlan::pictureRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a PNG") << QByteArray("GIF89a....") << QStringLiteral("png")
                               << QStringLiteral("no PNG picture");
    QTest::newRow("a PNG taken for a JPEG")
        << pictureBytes(QSize(20, 20)) << QStringLiteral("jpeg") << QStringLiteral("no JPEG");
    QTest::newRow("not SVG") << QByteArray("<html/>") << QStringLiteral("svg")
                             << QStringLiteral("no SVG");
    QTest::newRow("too wide") << pictureBytes(QSize(PlanImage::largestSide + 1, 1))
                              << QStringLiteral("png") << QStringLiteral("larger than 16384");
}

void TestPlan::pictureRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(QString, reason);
    QSize size;
    const QString fault = PlanImage::fault(bytes, format, &size);
    QVERIFY2(fault.contains(reason), qPrintable(fault));
    // Nor is it decoded when it comes from a site.
    PlanImage image;
    QSignalSpy failed(&image, &PlanImage::failed);
    image.setPicture(bytes, format);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!image.isReady());
    QVERIFY(image.boundingRect().isEmpty());
}

void TestPlan::drawsFromTheNearestCopy()
{
    // Left half black, right half white, in a picture of 2048 by 1024.
    QImage halves(2048, 1024, QImage::Format_RGB32);
    halves.fill(Qt::white);
    QPainter(&halves).fillRect(0, 0, 1024, 1024, Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    halves.save(&buffer, "png");

    PlanImage image;
    QSignalSpy ready(&image, &PlanImage::ready);
    image.setPicture(bytes, QStringLiteral("png"));
    // Its extent is known before it is decoded.
    QCOMPARE(image.pictureSize(), QSize(2048, 1024));
    QVERIFY(ready.wait(10000));
    // 2048, 1024, 512, 256.
    QCOMPARE(image.levelCount(), 4);

    // A part of 100 by 100 screen pixels from `corner` of the picture on.
    const auto frameAt = [&image](qreal zoom, QPointF corner) {
        QImage frame(100, 100, QImage::Format_RGB32);
        frame.fill(Qt::red);
        QPainter painter(&frame);
        painter.scale(zoom, zoom);
        painter.translate(-corner);
        QStyleOptionGraphicsItem option;
        option.exposedRect = QRectF(corner, QSizeF(100 / zoom, 100 / zoom));
        image.paint(&painter, &option, nullptr);
        return frame;
    };
    // A small exposed part at a far zoom, then at a close one.
    for (const qreal zoom : {0.125, 2.0}) {
        const QImage frame = frameAt(zoom, QPointF(1000, 500));
        // Black left of the picture's middle, white right of it, nothing unpainted.
        const int middle = qRound((1024 - 1000) * zoom);
        QCOMPARE(frame.pixelColor(std::max(0, middle - 3), 50), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(std::min(99, middle + 3), 50), QColor(Qt::white));
        const int bottom = std::min(99, int((1024 - 500) * zoom) - 2);
        QCOMPARE(frame.pixelColor(99, bottom).red(), frame.pixelColor(99, bottom).blue());
    }
    // The same zoom again is copied from the picture at screen size, also
    // when panned: the same pixels as drawn directly.
    const QImage direct = frameAt(0.5, QPointF(960, 400));
    QCOMPARE(frameAt(0.5, QPointF(960, 400)), direct);
    const QImage panned = frameAt(0.5, QPointF(980, 400));
    QCOMPARE(panned.copy(0, 0, 90, 100), direct.copy(10, 0, 90, 100));
    // Dimmed half way: a grey on black.
    image.setDim(0.5);
    QImage frame(10, 10, QImage::Format_RGB32);
    QPainter painter(&frame);
    QStyleOptionGraphicsItem option;
    option.exposedRect = QRectF(0, 0, 10, 10);
    image.paint(&painter, &option, nullptr);
    painter.end();
    QVERIFY(qAbs(qGray(frame.pixel(5, 5)) - 128) < 4);
}

void TestPlan::findSaysWhyANodeIsNotShown_data()
{
    QTest::addColumn<bool>("onPlan");
    QTest::addColumn<int>("folded");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("said");

    QTest::newRow("on the plan") << true << 0 << "0x0001" << 0x0001 << "";
    QTest::newRow("not on the plan yet")
        << true << 0 << "0x0002" << -1 << "0x0002 is not on the plan";
    QTest::newRow("by name, not on the plan")
        << true << 0 << "attic" << -1 << "0x0003 is not on the plan";
    QTest::newRow("in the tree") << false << 0 << "0x0002" << 0x0002 << "";
    QTest::newRow("no such node") << true << 0 << "0x0BAD" << -1 << "No node 0x0BAD in the network";
    QTest::newRow("folded away") << false << 0x0001 << "0x0003" << -1
                                 << "0x0003 is in a folded subtree";
    QTest::newRow("the fold's router") << false << 0x0001 << "0x0001" << 0x0001 << "";
}

void TestPlan::findSaysWhyANodeIsNotShown()
{
    QFETCH(bool, onPlan);
    QFETCH(int, folded);
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(QString, said);
    makeNetwork();
    site->setName(0x0003, QStringLiteral("Attic"));
    view->plan()->setWanted(onPlan);
    if (folded)
        view->focus()->fold(folded);
    FindNodeField field(view.get());
    field.lineEdit()->setText(text);
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    QCOMPARE(field.message(), said);
    QCOMPARE(view->selectedNode(), selected);
}

QTEST_MAIN(TestPlan)
#include "tst_plan.moc"
