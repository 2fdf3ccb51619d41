// What the map shows on screen, after any change, is what a fresh drawing of
// its scene at the same zoom and scroll gives: no trace of an old place or
// state is left behind by the partial repaints and the cached background.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "model/Settings.h"
#include "model/TreeAddressing.h"
#include "view/MapFocus.h"
#include "view/MapOverview.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

namespace {
// A pixel differs when one of its channels does by more than this: the
// cached background and a direct drawing may round a smoothed rim apart.
constexpr int channelTolerance = 24;

// What the window system holds for the viewport: the backing store on the
// offscreen platform, the window's pixels under X.
QImage onScreen(const NetworkView& view)
{
    QWidget* viewport = view.viewport();
    const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
    return viewport->screen()
        ->grabWindow(viewport->window()->winId(), at.x(), at.y(), viewport->width(),
                     viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Room drawn right of and below the viewport in a fresh drawing, in pixels:
// more than the sink's state written above the network reaches past the
// small box the scene knows it by.
constexpr int freshMargin = 128;

// The scene drawn afresh at the view's transform, with no cache, and the
// overview over it. Drawn by
// the scene alone: a drawing through the view would tell the items that they
// now stand there on screen. Drawn as the view draws into its window, at the
// viewport's place there and clipped to it: the raster engine draws a glyph
// across the window's rim otherwise than one within it. Taken from an area
// wider than the viewport: the scene leaves out an item that keeps its size
// at any zoom where the box it knows it by lies just off that area.
QImage freshDrawing(NetworkView& view)
{
    QWidget* viewport = view.viewport();
    const QRect inWindow(viewport->mapTo(viewport->window(), QPoint(0, 0)), viewport->size());
    QImage image(inWindow.size() + QSize(inWindow.x() + freshMargin, inWindow.y() + freshMargin),
                 QImage::Format_RGB32);
    image.fill(viewport->palette().color(viewport->backgroundRole()));
    QPainter painter(&image);
    painter.setClipRect(inWindow);
    painter.setRenderHints(view.renderHints());
    painter.setTransform(view.viewportTransform() *
                         QTransform::fromTranslate(inWindow.x(), inWindow.y()));
    const QRect around =
        viewport->rect().adjusted(-freshMargin, -freshMargin, freshMargin, freshMargin);
    const QRectF shown = view.mapToScene(around).boundingRect();
    view.scene()->render(&painter, shown, shown);
    // The overview is a widget over the viewport: what it shows is checked
    // against a fresh drawing of its own where it stands.
    MapOverview* overview = view.overview();
    if (overview->isVisible()) {
        painter.resetTransform();
        const QPoint at = inWindow.topLeft() + overview->pos() - viewport->pos();
        overview->render(&painter, at);
    }
    painter.end();
    return image.copy(inWindow);
}

// Empty when the two agree; else where they differ.
QString difference(const QImage& shown, const QImage& fresh)
{
    if (shown.size() != fresh.size())
        return QStringLiteral("sizes differ");
    QRect area;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            if (qAbs(qRed(a[x]) - qRed(b[x])) > channelTolerance ||
                qAbs(qGreen(a[x]) - qGreen(b[x])) > channelTolerance ||
                qAbs(qBlue(a[x]) - qBlue(b[x])) > channelTolerance) {
                area |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    if (count == 0)
        return QString();
    return QStringLiteral("%1 pixels differ within %2,%3 %4x%5")
        .arg(count)
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height());
}

// Shows the view with the end devices of every router reported, fitted;
// false if its window never shows.
bool showEndDevicesOfEveryRouter(NetworkView& view)
{
    view.resize(900, 700);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    reportEndDevicesOfEveryRouter(view.nodeList());
    view.applyPendingChanges();
    view.fitNetwork();
    return true;
}

QString shownDifference(NetworkView& view)
{
    return difference(onScreen(view), freshDrawing(view));
}

// Addresses along the tree: routers at several depths, end devices, and the
// placeholders a deep node brings with it.
int someAddress(QRandomGenerator& random)
{
    static const int pool[] = {1,     2,      3,      22,     23,     5181,   5182,   5183,  863,
                               864,   0x143D, 0x143E, 0x143F, 0x035F, 0x179C, 0x796F, 31088, 31089,
                               31090, 31091,  10362,  15543,  20724,  25905,  6044,   1726};
    return pool[random.bounded(int(std::size(pool)))];
}

enum class Step {
    Join,
    Values,
    Leave,
    SinkState,
    Arrange,
    ArrangedMode,
    Follow,
    Zoom,
    Wheel,
    Fit,
    DragNode,
    Pan,
    Select,
    Live,
    Resize,
    Focus,
    Fold,
    count
};

QString stepName(Step step)
{
    static const char* names[] = {"join",          "values", "leave",  "sink state", "arrange",
                                  "arranged mode", "follow", "zoom",   "wheel",      "fit",
                                  "drag node",     "pan",    "select", "live",       "resize",
                                  "focus",         "fold"};
    return QString::fromLatin1(names[int(step)]);
}

// Carries out one step on the view as the window or the user would.
void take(Step step, NetworkView& view, QRandomGenerator& random)
{
    NodeList& nodes = view.nodeList();
    QWidget* viewport = view.viewport();
    const auto randomNode = [&]() -> Node* {
        return itemAt(view, random.bounded(view.items().count())).node;
    };
    switch (step) {
    case Step::Join:
    case Step::Values:
        for (int i = random.bounded(1, 4); i > 0; --i)
            report(nodes, someAddress(random), random.bounded(-20, 40), random.bounded(20, 37));
        view.applyPendingChanges();
        break;
    case Step::Leave:
        if (nodes.count() > 1)
            view.removeNodeItem(random.bounded(1, int(nodes.count())));
        break;
    case Step::SinkState:
        view.setNodeState(random.bounded(SinkDisconnected, SinkReplaying + 1), 0);
        break;
    case Step::Arrange:
        view.arrangeNetwork();
        break;
    case Step::ArrangedMode:
        nodes.setArranged(!nodes.isArranged());
        view.applyPendingChanges();
        break;
    case Step::Follow:
        view.setFollowing(true);
        break;
    case Step::Zoom:
        view.scaleView(random.bounded(2) ? 1.2 : 1 / 1.2);
        break;
    case Step::Wheel: {
        const QPointF at(random.bounded(viewport->width()), random.bounded(viewport->height()));
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(),
                          QPoint(0, random.bounded(2) ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        break;
    }
    case Step::Fit:
        view.fitNetwork();
        break;
    case Step::DragNode: {
        const QPoint from = view.mapFromScene(randomNode()->pos());
        drag(viewport, from, from + QPoint(random.bounded(-120, 121), random.bounded(-120, 121)));
        break;
    }
    case Step::Pan: {
        const QPoint from(random.bounded(viewport->width()), random.bounded(viewport->height()));
        drag(viewport, from, from + QPoint(random.bounded(-200, 201), random.bounded(-200, 201)));
        break;
    }
    case Step::Select:
        view.selectNode(random.bounded(3) == 0 ? -1 : randomNode()->address());
        break;
    case Step::Live:
        view.setLive(!view.isLive());
        break;
    case Step::Resize:
        view.resize(view.size() + QSize(random.bounded(-60, 61), random.bounded(-60, 61)));
        break;
    case Step::Focus: {
        NodeFilter filter;
        const int pick = random.bounded(3);
        if (pick == 1) {
            filter.kind = NodeFilter::Kind::Subtree;
            filter.subtreeRoot = randomNode()->address();
        } else if (pick == 2) {
            filter.kind = NodeFilter::Kind::LowVoltage;
            filter.lowVoltageTenths = 28;
        }
        view.focus()->setFilter(filter);
        break;
    }
    case Step::Fold:
        view.focus()->toggleFold(randomNode()->address());
        break;
    case Step::count:
        break;
    }
}
} // namespace

class TestShownMap : public ViewTestCase
{
    Q_OBJECT

private slots:
    void firstReportsLeaveNoSink();
    void manyNodesGlide_data();
    void manyNodesGlide();
    void fitTakesInWhereNodesGlide();
    void randomSequences_data();
    void randomSequences();
    void stepsWhileGliding_data();
    void stepsWhileGliding();
};

// A large window, the dongle answering at once and three reports right after
// the window shows: neither the sink's first place nor its first state stays
// on screen, up to the last node aging out.
void TestShownMap::firstReportsLeaveNoSink()
{
    Settings::setValue(Settings::Key::NodeTimeout, 3);
    nodeList().setArranged(true);
    NetworkView view(nodeList());
    view.resize(1800, 1500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.startNodeTimer();
    view.setNodeState(SinkReading, 0);
    for (int address : {0x0001, 0x143D, 0x796F})
        report(nodeList(), address);
    view.applyPendingChanges();

    QTRY_VERIFY2_WITH_TIMEOUT(shownDifference(view).isEmpty(), qPrintable(shownDifference(view)),
                              5000);
    QTRY_COMPARE_WITH_TIMEOUT(view.items().count(), 1, 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(shownDifference(view).isEmpty(), qPrintable(shownDifference(view)),
                              5000);
}

// Animations advance only when told, to the time they are told.
class SteppedClock : public QAnimationDriver
{
public:
    qint64 elapsed() const override { return now; }
    void stepTo(qint64 ms)
    {
        now = ms;
        advance();
    }

private:
    qint64 now = 0;
};

void TestShownMap::manyNodesGlide_data()
{
    QTest::addColumn<bool>("scattered");

    // Each node a short way along its row, or from anywhere across the map.
    QTest::newRow("laid out as a tree") << false;
    QTest::newRow("gathered after a scatter") << true;
}

// So many nodes make room at once that the view gathers the areas they sweep
// in tiles for each frame: every frame of the glide shows what a fresh
// drawing does, and so does the end.
void TestShownMap::manyNodesGlide()
{
    QFETCH(bool, scattered);
    nodeList().setArranged(scattered);
    NetworkView view(nodeList());
    QVERIFY(showEndDevicesOfEveryRouter(view));
    QTRY_VERIFY2_WITH_TIMEOUT(shownDifference(view).isEmpty(), qPrintable(shownDifference(view)),
                              5000);
    // Not followed: the view stays put, so that only the glide repaints.
    view.setFollowing(false);
    QTRY_VERIFY2_WITH_TIMEOUT(shownDifference(view).isEmpty(), qPrintable(shownDifference(view)),
                              5000);

    if (scattered) {
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &space);
        QTRY_VERIFY2_WITH_TIMEOUT(shownDifference(view).isEmpty(),
                                  qPrintable(shownDifference(view)), 5000);
    }

    SteppedClock clock;
    clock.install();
    if (scattered) {
        view.arrangeNetwork();
    } else {
        nodeList().setArranged(true);
        view.applyPendingChanges();
    }
    QVERIFY(view.isGlidingMany());
    for (qint64 ms = 40; view.isGliding(); ms += 40) {
        QVERIFY(ms < 2000);
        // The animation starts, and the frame is asked for, through the
        // event loop.
        QCoreApplication::processEvents();
        clock.stepTo(ms);
        QCoreApplication::processEvents();
        QTRY_VERIFY2_WITH_TIMEOUT(
            shownDifference(view).isEmpty(),
            qPrintable(shownDifference(view) + QStringLiteral(" at %1 ms").arg(ms)), 5000);
    }
    clock.uninstall();
}

// The view that follows the network takes in where gliding nodes are going,
// not only where they stand: none is cut off on its way, however far.
void TestShownMap::fitTakesInWhereNodesGlide()
{
    nodeList().setArranged(true);
    NetworkView view(nodeList());
    QVERIFY(showEndDevicesOfEveryRouter(view));
    QTRY_VERIFY(!view.isGliding());
    const auto allInSight = [&view](bool andGoing) {
        const QRectF seen = view.mapToScene(view.viewport()->rect()).boundingRect();
        for (const NodeItemEntry& entry : view.items()) {
            const NodeRecord* record = view.nodeList().recordOf(entry.node->address());
            const QRectF going = entry.node->boundingRect().translated(view.placeOf(*record));
            if (!seen.contains(entry.node->sceneBoundingRect()) ||
                (andGoing && !seen.contains(going)))
                return false;
        }
        return true;
    };
    // Scattered in a heap, the nodes are framed close up.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &space);
    const qreal zoomedOut = view.transform().m11();
    QTRY_VERIFY(view.transform().m11() > 2 * zoomedOut);
    QTRY_VERIFY(allInSight(false));

    // Laid out again, they glide apart; the glide is held at its start.
    SteppedClock clock;
    clock.install();
    view.arrangeNetwork();
    QVERIFY(view.isGliding());
    QTRY_VERIFY_WITH_TIMEOUT(allInSight(true), 5000);
    QVERIFY(view.isGliding());
    QVERIFY(view.isFollowing());
    clock.uninstall();
    QTRY_VERIFY(!view.isGliding());
    QTRY_VERIFY(allInSight(true));
}

void TestShownMap::randomSequences_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("arranged");

    for (quint32 seed = 1; seed <= 8; ++seed)
        QTest::addRow("seed %u", seed) << seed << (seed % 2 == 1);
}

void TestShownMap::randomSequences()
{
    QFETCH(quint32, seed);
    QFETCH(bool, arranged);

    QRandomGenerator random(seed);
    nodeList().setArranged(arranged);
    NetworkView view(nodeList());
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QStringList steps;
    for (int i = 0; i < 60; ++i) {
        // Some steps come in a burst, before the view has painted.
        for (int burst = random.bounded(3) == 0 ? 2 : 1; burst > 0; --burst) {
            const auto step = Step(random.bounded(int(Step::count)));
            steps << stepName(step);
            take(step, view, random);
        }
        if (random.bounded(2))
            QCoreApplication::processEvents();
        QTRY_VERIFY2_WITH_TIMEOUT(
            shownDifference(view).isEmpty(),
            qPrintable(shownDifference(view) + QStringLiteral(" after ") + steps.join(", ")), 5000);
    }
}

void TestShownMap::stepsWhileGliding_data()
{
    QTest::addColumn<quint32>("seed");

    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

// Nodes making room after a join or a leave glide to their places; the user
// and the network go on meanwhile. Each step lands between two frames of a
// glide.
void TestShownMap::stepsWhileGliding()
{
    QFETCH(quint32, seed);

    QRandomGenerator random(seed);
    nodeList().setArranged(true);
    NetworkView view(nodeList());
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < 12; ++i)
        report(nodeList(), someAddress(random));
    view.applyPendingChanges();

    const auto places = [&view] {
        QList<QPointF> all;
        for (const NodeItemEntry& entry : view.items())
            all << entry.node->pos();
        return all;
    };
    static const Step during[] = {Step::Join, Step::Values, Step::Leave, Step::SinkState,
                                  Step::Zoom, Step::Wheel,  Step::Fit,   Step::DragNode,
                                  Step::Pan,  Step::Select, Step::Live,  Step::Resize};
    QStringList steps;
    for (int round = 0; round < 20; ++round) {
        for (const Step step : {random.bounded(3) ? Step::Join : Step::Leave, Step::Arrange}) {
            steps << stepName(step);
            take(step, view, random);
        }
        // A step that moves nodes again sends them on anew: a few at most.
        for (int taken = 0; taken < 6 && view.isGliding(); ++taken) {
            const QList<QPointF> before = places();
            QVERIFY(QTest::qWaitFor([&] { return !view.isGliding() || places() != before; }, 5000));
            const Step step = during[random.bounded(int(std::size(during)))];
            steps << stepName(step);
            take(step, view, random);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(
            shownDifference(view).isEmpty(),
            qPrintable(shownDifference(view) + QStringLiteral(" after ") + steps.join(", ")), 5000);
    }
}

QTEST_MAIN(TestShownMap)
#include "tst_shownmap.moc"
