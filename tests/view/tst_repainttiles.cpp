// The tiles a frame of many moving nodes paints again: every area asked for
// is covered, within the viewport, in as few rectangles as the rows allow.
#include "view/RepaintTiles.h"

#include <QRandomGenerator>
#include <QTest>

Q_DECLARE_METATYPE(QList<QRect>)

class TestRepaintTiles : public QObject
{
    Q_OBJECT

private slots:
    void regionOfAreas_data();
    void regionOfAreas();
    void coversEveryAreaAskedFor();
};

void TestRepaintTiles::regionOfAreas_data()
{
    QTest::addColumn<QRect>("viewport");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QList<QRect>>("expected");

    const QRect viewport(0, 0, 300, 200);
    QTest::newRow("nothing") << viewport << QList<QRect>{} << QList<QRect>{};
    QTest::newRow("within one tile")
        << viewport << QList<QRect>{{70, 70, 10, 10}} << QList<QRect>{{64, 64, 64, 64}};
    QTest::newRow("across four tiles")
        << viewport << QList<QRect>{{60, 60, 10, 10}} << QList<QRect>{{0, 0, 128, 128}};
    // The last column and row are cut at the viewport's rim.
    QTest::newRow("at the far corner")
        << viewport << QList<QRect>{{290, 195, 40, 40}} << QList<QRect>{{256, 192, 44, 8}};
    QTest::newRow("outside") << viewport << QList<QRect>{{-50, -50, 20, 20}, {400, 10, 5, 5}}
                             << QList<QRect>{};
    // Rows met alike make one band; apart they stay apart.
    QTest::newRow("a column down")
        << viewport << QList<QRect>{{10, 10, 5, 150}} << QList<QRect>{{0, 0, 64, 192}};
    QTest::newRow("two apart in a row") << viewport << QList<QRect>{{10, 10, 5, 5}, {200, 10, 5, 5}}
                                        << QList<QRect>{{0, 0, 64, 64}, {192, 0, 64, 64}};
    QTest::newRow("a step") << viewport << QList<QRect>{{10, 10, 5, 5}, {70, 70, 5, 5}}
                            << QList<QRect>{{0, 0, 64, 64}, {64, 64, 64, 64}};
    // Most of it met: all of it, in one piece.
    QTest::newRow("three quarters")
        << viewport << QList<QRect>{{0, 0, 300, 150}} << QList<QRect>{viewport};
    QTest::newRow("a viewport off the origin")
        << QRect(100, 50, 300, 200) << QList<QRect>{{170, 120, 10, 10}}
        << QList<QRect>{{164, 114, 64, 64}};
}

void TestRepaintTiles::regionOfAreas()
{
    QFETCH(QRect, viewport);
    QFETCH(QList<QRect>, areas);
    QFETCH(QList<QRect>, expected);

    RepaintTiles tiles(viewport, 64);
    for (const QRect& area : std::as_const(areas))
        tiles.add(area);
    const QRegion region = tiles.region();
    const QList<QRect> rects(region.begin(), region.end());
    QCOMPARE(rects, expected);
    QCOMPARE(tiles.isWhole(), expected == QList<QRect>{viewport});
}

// Whatever the areas, the region holds each of them within the viewport,
// and nothing beyond it.
void TestRepaintTiles::coversEveryAreaAskedFor()
{
    QRandomGenerator random(7);
    const QRect viewport(0, 0, 1000, 700);
    for (int round = 0; round < 200; ++round) {
        RepaintTiles tiles(viewport, 64);
        QRegion asked;
        const int count = 1 + random.bounded(40);
        for (int i = 0; i < count; ++i) {
            const QRect area(random.bounded(-100, 1100), random.bounded(-100, 800),
                             random.bounded(1, 200), random.bounded(1, 200));
            tiles.add(area);
            asked += area & viewport;
        }
        const QRegion region = tiles.region();
        QVERIFY2((asked - region).isEmpty(), qPrintable(QString::number(round)));
        QVERIFY((region - viewport).isEmpty());
        // As a region the rectangles are what Qt itself would make of them.
        QCOMPARE(region, QRegion() + region);
    }
}

QTEST_GUILESS_MAIN(TestRepaintTiles)
#include "tst_repainttiles.moc"
