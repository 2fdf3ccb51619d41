// The map's camera on a plain view: a fit shows the whole network (and what is
// written over it) and follows it until the user takes over; zooms stay where
// the network can still be found; a found point comes to the middle.
#include "view/MapCamera.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTest>
#include <memory>

namespace {
// Written above the network at every zoom in this many view pixels, as the
// sink's state is when far out.
constexpr qreal writingHeight = 40;

// A view of a "network" that is one rectangle, moved and sized at will.
struct Fixture
{
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    QRectF network{-100, -100, 200, 200};
    bool writing = false;
    MapCamera camera{view, [this] { return network; },
                     [this](const QRectF& bounds, qreal zoom) {
                         return writing ? bounds.adjusted(0, -writingHeight / zoom, 0, 0) : bounds;
                     }};

    Fixture()
    {
        // As on the map, whose scene always reaches beyond the view.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view.resize(640, 480);
        view.show();
    }
    qreal zoom() const { return view.transform().m11(); }
    // What the viewport shows, in the scene.
    QRectF shown() const { return view.mapToScene(view.viewport()->rect()).boundingRect(); }
    QPointF middle() const { return view.mapToScene(view.viewport()->rect().center()); }
};

bool near(QPointF a, QPointF b, qreal within)
{
    return QLineF(a, b).length() <= within;
}
} // namespace

class TestMapCamera : public QObject
{
    Q_OBJECT

private slots:
    void fitShowsTheWholeNetwork_data();
    void fitShowsTheWholeNetwork();
    void followsUntilTheUserTakesOver_data();
    void followsUntilTheUserTakesOver();
    void zoomStaysWithinLimits_data();
    void zoomStaysWithinLimits();
    void centreBringsAPointToTheMiddle_data();
    void centreBringsAPointToTheMiddle();
};

void TestMapCamera::fitShowsTheWholeNetwork_data()
{
    QTest::addColumn<QRectF>("network");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<bool>("atMostZoom");

    QTest::newRow("small: never closer than 1") << QRectF(-100, -100, 200, 200) << false << true;
    QTest::newRow("wide") << QRectF(-5000, 0, 10000, 300) << false << false;
    QTest::newRow("tall") << QRectF(0, -4000, 300, 8000) << false << false;
    QTest::newRow("far from the origin") << QRectF(20000, 9000, 3000, 2000) << false << false;
    QTest::newRow("larger than the closest zoom out")
        << QRectF(-60000, -1000, 120000, 2000) << false << false;
    QTest::newRow("with writing above it") << QRectF(-3000, 0, 6000, 16000) << true << false;
}

void TestMapCamera::fitShowsTheWholeNetwork()
{
    QFETCH(QRectF, network);
    QFETCH(bool, writing);
    QFETCH(bool, atMostZoom);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.network = network;
    f.writing = writing;
    f.camera.fit();

    QVERIFY(f.camera.isFollowing());
    if (atMostZoom)
        QCOMPARE(f.zoom(), MapCamera::fitMaxZoom);
    const QRectF framed = writing ? network.adjusted(0, -writingHeight / f.zoom(), 0, 0) : network;
    QVERIFY2(f.shown().contains(framed), qPrintable(QStringLiteral("zoom %1").arg(f.zoom())));
    // Filling the view: a tenth closer and it would not fit.
    if (!atMostZoom)
        QVERIFY(framed.width() * f.zoom() * 1.1 > f.view.viewport()->width() ||
                framed.height() * f.zoom() * 1.1 > f.view.viewport()->height());
    // In the middle along the side it fills (the other may be wider than the
    // whole scene, which the view then centres).
    const QRectF inView = f.view.mapFromScene(framed).boundingRect();
    const QRect port = f.view.viewport()->rect();
    const bool byWidth = framed.width() * port.height() >= framed.height() * port.width();
    const qreal before = byWidth ? inView.left() : inView.top();
    const qreal after = byWidth ? port.width() - inView.right() : port.height() - inView.bottom();
    QVERIFY2(qAbs(before - after) <= 3, qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
    // The scene leaves room around the network to scroll it to the middle.
    QVERIFY(f.scene.sceneRect().contains(framed.adjusted(-500, -500, 500, 500)));
}

void TestMapCamera::followsUntilTheUserTakesOver_data()
{
    QTest::addColumn<QString>("takeOver");
    QTest::addColumn<bool>("follows");

    QTest::newRow("nobody") << "" << true;
    QTest::newRow("zoom") << "zoom" << false;
    QTest::newRow("scroll bar") << "scroll" << false;
    QTest::newRow("following off") << "off" << false;
    QTest::newRow("off, then fit") << "fit" << true;
}

void TestMapCamera::followsUntilTheUserTakesOver()
{
    QFETCH(QString, takeOver);
    QFETCH(bool, follows);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.network = QRectF(-2000, -1000, 4000, 2000);
    f.camera.fit();
    if (takeOver == QLatin1String("zoom")) {
        f.camera.zoomBy(1.2);
    } else if (takeOver == QLatin1String("scroll")) {
        f.view.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (takeOver != QLatin1String("")) {
        f.camera.setFollowing(false);
        if (takeOver == QLatin1String("fit"))
            f.camera.fit();
    }
    const qreal zoomBefore = f.zoom();
    const QPointF middleBefore = f.middle();

    // The network grows to the right.
    f.network = QRectF(-2000, -1000, 12000, 2000);
    f.camera.adapt();
    QCOMPARE(f.camera.isFollowing(), follows);
    if (follows) {
        QVERIFY(f.zoom() < zoomBefore);
        QVERIFY(f.shown().contains(f.network));
    } else {
        QCOMPARE(f.zoom(), zoomBefore);
        QVERIFY(near(f.middle(), middleBefore, 1 / f.zoom()));
    }
    // Either way the scene takes the grown network in.
    QVERIFY(f.scene.sceneRect().contains(f.network));
}

void TestMapCamera::zoomStaysWithinLimits_data()
{
    QTest::addColumn<QRectF>("network");
    QTest::addColumn<qreal>("from");
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<qreal>("to");

    const QRectF small(-100, -100, 200, 200);
    QTest::newRow("in") << small << 1.0 << 2.0 << 2.0;
    QTest::newRow("out") << small << 1.0 << 0.5 << 0.5;
    QTest::newRow("past the closest: ignored") << small << 80.0 << 1.5 << 80.0;
    QTest::newRow("past the farthest: ignored") << small << 0.08 << 0.5 << 0.08;
    // However large the network, the user may go out as far as Fit does.
    const QRectF huge(-100000, -1000, 200000, 2000);
    QTest::newRow("a huge network, out to its fit") << huge << 0.01 << 0.5 << 0.005;
    QTest::newRow("a huge network, not beyond") << huge << 0.003 << 0.5 << 0.003;
}

void TestMapCamera::zoomStaysWithinLimits()
{
    QFETCH(QRectF, network);
    QFETCH(qreal, from);
    QFETCH(qreal, factor);
    QFETCH(qreal, to);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.network = network;
    f.view.setTransform(QTransform::fromScale(from, from));

    f.camera.zoomBy(factor);
    QVERIFY(!f.camera.isFollowing());
    QVERIFY2(qAbs(f.zoom() - to) < to * 1e-9, qPrintable(QString::number(f.zoom())));
}

void TestMapCamera::centreBringsAPointToTheMiddle_data()
{
    QTest::addColumn<qreal>("from");
    QTest::addColumn<qreal>("to");

    QTest::newRow("far out: close enough to read") << 0.2 << MapCamera::findZoom;
    QTest::newRow("closer already: kept") << 3.0 << 3.0;
}

void TestMapCamera::centreBringsAPointToTheMiddle()
{
    QFETCH(qreal, from);
    QFETCH(qreal, to);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.network = QRectF(-3000, -2000, 6000, 4000);
    f.camera.fit();
    f.view.setTransform(QTransform::fromScale(from, from));

    const QPointF point(2400, 1500);
    f.camera.centreOn(point);
    QVERIFY(!f.camera.isFollowing());
    QCOMPARE(f.zoom(), to);
    // Within the pixel the viewport's middle falls in.
    QVERIFY(near(f.middle(), point, 1.5 / f.zoom()));
}

QTEST_MAIN(TestMapCamera)
#include "tst_mapcamera.moc"
