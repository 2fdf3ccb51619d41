/*
 * Drives a chart of temperatures and voltages over time through its public calls and checks what
 * its scene really holds, rather than what it was asked to draw. The helpers collect the visible
 * axis texts beside or below the plot, sort them by place and hand them to the tests as strings
 * and positions. Chart tests first show a single reading or a full series, wait until the window
 * is exposed, then change readings or zoom and look again. Since labels may be laid out only once
 * events run, checks on them poll with the QTRY macros. The tick arithmetic for times is also
 * checked alone, without a window.
 */
#include "view/TrendChart.h"
#include "view/TrendScale.h"

#include <QApplication>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QRegularExpression>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>

namespace {
// On a whole minute, so that the clock's ticks are easy to name.
const qint64 t0 = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch();
// Times are in milliseconds since the epoch, so this factor turns seconds into the unit of t0 and
// of the points.
constexpr qint64 second = 1000;

// One axis text found in the scene. Both coordinates are those of its middle, so labels of
// different widths compare evenly.
struct Label
{
    QString text;
    qreal y; // the middle of the text, in scene coordinates
    qreal x;
};

// Left and Right pick the value axes, for degrees and volts; Below picks the time axis, whose
// labels are ordered by x instead of y.
enum class Side { Left, Right, Below };

// The axis labels the chart shows on one side of its plot, top to bottom or
// left to right, as the scene holds them.
QList<Label> shownLabels(const TrendChart& view, Side side)
{
    // The plot area comes in the chart's own coordinates, while the text middles below are in the
    // scene's; both must be in one system to be compared.
    const QRectF plot = view.chart()->mapRectToScene(view.chart()->plotArea());
    // Takes whole numbers and numbers with one decimal, such as "-4" or "3.0". Axis titles and
    // shortened labels do not match and so drop out of the result.
    static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d)?$"));
    static const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QList<Label> labels;
    for (QGraphicsItem* item : view.scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible())
            continue;
        const QPointF middle = text->mapToScene(text->boundingRect().center());
        const QString plain = text->toPlainText();
        // The side alone is not enough: a clock label centred under the plot's left end may have
        // its middle left of the plot. The pattern for the side keeps it out of the numbers.
        const bool onSide = side == Side::Left    ? middle.x() < plot.left()
                            : side == Side::Right ? middle.x() > plot.right()
                                                  : middle.y() > plot.bottom();
        if (onSide && (side == Side::Below ? clock : number).match(plain).hasMatch())
            labels.append({plain, middle.y(), middle.x()});
    }
    // The scene lists items by stacking, not by place, so the order callers compare against is
    // made here.
    std::sort(labels.begin(), labels.end(), [side](const Label& a, const Label& b) {
        return side == Side::Below ? a.x < b.x : a.y < b.y;
    });
    return labels;
}

QStringList textsOf(const QList<Label>& labels)
{
    QStringList texts;
    for (const Label& label : labels)
        texts.append(label.text);
    return texts;
}

// Places the values ten seconds apart from t0 on: the third one stands at t0 + 20000.
QList<QPointF> over(const QList<qreal>& values)
{
    QList<QPointF> points;
    for (int i = 0; i < values.size(); ++i)
        points.append(QPointF(qreal(t0 + i * 10 * second), values[i]));
    return points;
}

// Needs a chart that already has a horizontal axis, as constFirst() must not be called on an empty
// list.
QDateTimeAxis* timeAxisOf(const TrendChart& view)
{
    return qobject_cast<QDateTimeAxis*>(view.chart()->axes(Qt::Horizontal).constFirst());
}

// A notch is 120 units of wheel angle, positive to zoom in. The event is sent, not posted, so it
// has been handled when this returns and the caller can check the zoom at once.
void wheel(TrendChart& view, const QPoint& at, int notches)
{
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}
} // namespace

class TestTrendChart : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one of the same name ending in _data and runs it once per
    // row; the last slot has no rows and runs once.
    void labelsNameTheReadings_data();
    void labelsNameTheReadings();
    void labelsFitTheRoom_data();
    void labelsFitTheRoom();
    void timeTicksOnTheClock_data();
    void timeTicksOnTheClock();
    void wheelZoomsTimeAndDoubleClickShowsAll();
};

// In these rows the outermost labels lie strictly beyond the readings, so no point sits on the
// plot's edge: 20 to 26 in steps of two gives 18 to 28.
void TestTrendChart::labelsNameTheReadings_data()
{
    QTest::addColumn<QList<qreal>>("temperatures");
    QTest::addColumn<QList<qreal>>("volts");
    QTest::addColumn<QStringList>("degreeLabels");
    QTest::addColumn<QStringList>("voltLabels");

    // Top to bottom, as read on the chart.
    QTest::newRow("one reading") << QList<qreal>{22} << QList<qreal>{3.0}
                                 << QStringList{"23", "22", "21"}
                                 << QStringList{"3.1", "3.0", "2.9"};
    QTest::newRow("a degree and a tenth apart")
        << QList<qreal>{21, 22} << QList<qreal>{2.9, 3.0} << QStringList{"23", "22", "21", "20"}
        << QStringList{"3.1", "3.0", "2.9", "2.8"};
    QTest::newRow("below zero") << QList<qreal>{-3, -1, -2} << QList<qreal>{2.5, 2.4, 2.5}
                                << QStringList{"0", "-1", "-2", "-3", "-4"}
                                << QStringList{"2.6", "2.5", "2.4", "2.3"};
    // 30 falls on a tick, so another is expected above it at 40, while -5 lies between ticks and
    // -10 already leaves room below.
    QTest::newRow("wide: steps of ten degrees and half a volt")
        << QList<qreal>{-5, 12, 30} << QList<qreal>{2.0, 3.6, 2.8}
        << QStringList{"40", "30", "20", "10", "0", "-10"}
        << QStringList{"4.0", "3.5", "3.0", "2.5", "2.0", "1.5"};
    QTest::newRow("steps of two") << QList<qreal>{20, 26} << QList<qreal>{3.0, 3.6}
                                  << QStringList{"28", "26", "24", "22", "20", "18"}
                                  << QStringList{"3.8", "3.6", "3.4", "3.2", "3.0", "2.8"};
}

void TestTrendChart::labelsNameTheReadings()
{
    QFETCH(QList<qreal>, temperatures);
    QFETCH(QList<qreal>, volts);
    QFETCH(QStringList, degreeLabels);
    QFETCH(QStringList, voltLabels);

    // Shown from the node's first report on, as in a capture, then given the rest.
    TrendChart view;
    view.resize(460, 300);
    view.setReadings(QStringLiteral("0x0001"), over(temperatures.mid(0, 1)), over(volts.mid(0, 1)));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto degrees = [](qreal value) { return QString::number(value, 'f', 0); };
    // Waiting for the one-reading scale makes sure it has been laid out, so the next call has to
    // replace labels already present.
    QTRY_COMPARE(textsOf(shownLabels(view, Side::Left)),
                 (QStringList{degrees(temperatures[0] + 1), degrees(temperatures[0]),
                              degrees(temperatures[0] - 1)}));
    view.setReadings(QStringLiteral("0x0001"), over(temperatures), over(volts));
    QTRY_COMPARE(textsOf(shownLabels(view, Side::Left)), degreeLabels);
    QTRY_COMPARE(textsOf(shownLabels(view, Side::Right)), voltLabels);

    // Each point level with the label that names its value.
    const struct
    {
        Side side;
        QLineSeries* series;
    } axes[] = {{Side::Left, view.temperatures()}, {Side::Right, view.voltages()}};
    for (const auto& axis : axes) {
        const QList<Label> labels = shownLabels(view, axis.side);
        for (const QPointF& point : axis.series->points()) {
            // Written with the same number of decimals as the axis labels, because the match is by
            // text.
            const QString text = axis.side == Side::Left ? QString::number(point.y(), 'f', 0)
                                                         : QString::number(point.y(), 'f', 1);
            const auto label = std::find_if(labels.begin(), labels.end(),
                                            [&text](const Label& l) { return l.text == text; });
            // A value between ticks has no label to be level with: 12 degrees on an axis in steps
            // of ten is passed over.
            if (label == labels.end())
                continue;
            // mapToPosition() answers in chart coordinates; the second mapping brings the point to
            // the scene coordinates that Label uses.
            const qreal y =
                view.chart()->mapToScene(view.chart()->mapToPosition(point, axis.series)).y();
            QVERIFY2(std::abs(y - label->y) < 1.5,
                     qPrintable(QStringLiteral("%1 drawn at %2, its label at %3")
                                    .arg(text)
                                    .arg(y)
                                    .arg(label->y)));
        }
    }
}

void TestTrendChart::labelsFitTheRoom_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("roomy") << QSize(460, 300);
    QTest::newRow("the panel's least height") << QSize(460, 180);
    QTest::newRow("small") << QSize(320, 150);
}

// An hour of readings in a chart of this size: every label whole, none cut
// short for want of room, none twice, the ticks evenly apart.
void TestTrendChart::labelsFitTheRoom()
{
    QFETCH(QSize, size);

    QList<QPointF> temperatures;
    QList<QPointF> volts;
    for (int minute = 0; minute <= 60; ++minute) {
        const qreal at = qreal(t0 + minute * 60 * second);
        // Whole-number division makes steps: minute 60 gives 420 / 61 = 6, so degrees run from 16
        // to 22. Likewise the volts fall from 3.4 to 2.8.
        temperatures.append(QPointF(at, 16 + (minute * 7 / 61)));
        volts.append(QPointF(at, (34 - minute / 10) / 10.0));
    }
    TrendChart view;
    view.resize(size);
    view.setReadings(QStringLiteral("0x0001"), temperatures.mid(0, 1), volts.mid(0, 1));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!shownLabels(view, Side::Left).isEmpty());
    view.setReadings(QStringLiteral("0x0001"), temperatures, volts);

    for (Side side : {Side::Left, Side::Right, Side::Below}) {
        // Two labels are the least that give a gap to measure, and the loop below reads labels[1]
        // without a further check.
        QTRY_VERIFY(shownLabels(view, side).size() >= 2);
        const QList<Label> labels = shownLabels(view, side);
        const QStringList texts = textsOf(labels);
        // A set drops repeats, so equal sizes mean that no text occurs twice.
        QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
        // The first two labels set the gap and each later pair is held against it, so small errors
        // do not add up.
        for (int i = 2; i < labels.size(); ++i) {
            const qreal gap =
                side == Side::Below ? labels[1].x - labels[0].x : labels[1].y - labels[0].y;
            const qreal next =
                side == Side::Below ? labels[i].x - labels[i - 1].x : labels[i].y - labels[i - 1].y;
            QVERIFY2(std::abs(next - gap) < 1.5, qPrintable(texts.join(u' ')));
        }
    }
    // Looks at every visible text itself, since shownLabels() would silently leave out a label cut
    // to dots. Both three full stops and the single ellipsis character count as cut.
    for (QGraphicsItem* item : view.scene()->items()) {
        const auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible())
            QVERIFY2(!text->toPlainText().contains(QLatin1String("...")) &&
                         !text->toPlainText().contains(QChar(0x2026)),
                     qPrintable(text->toPlainText()));
    }
}

// low, high and first are offsets from a midnight. Example: 500 to 59500 ms in steps of 15 s
// starts at 0 and needs ticks at 0, 15, 30, 45 and 60 s, five in all.
void TestTrendChart::timeTicksOnTheClock_data()
{
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<int>("count");

    // A span of zero must still give an axis with some length, hence two ticks one second apart.
    QTest::newRow("one reading on the second") << 0LL << 0LL << 0LL << second << 2;
    QTest::newRow("one reading between seconds") << 400LL << 400LL << 0LL << second << 2;
    QTest::newRow("three seconds") << 0LL << 3 * second << 0LL << second << 4;
    QTest::newRow("ten seconds") << 0LL << 10 * second << 0LL << 5 * second << 3;
    QTest::newRow("almost a minute") << 500LL << 59'500LL << 0LL << 15 * second << 5;
    QTest::newRow("an hour") << 0LL << 3'600 * second << 0LL << 900 * second << 5;
    QTest::newRow("two days") << 0LL << 48 * 3'600 * second << 0LL << 12 * 3'600 * second << 5;
}

void TestTrendChart::timeTicksOnTheClock()
{
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QFETCH(qint64, first);
    QFETCH(qint64, step);
    QFETCH(int, count);

    // Times as the clock shows them: a midnight is a whole number of days.
    constexpr qint64 midnight = 20'000LL * 24 * 3'600 * second;
    const TrendTicks ticks = TrendScale::times(midnight + low, midnight + high, 4);
    QCOMPARE(ticks.first - midnight, first);
    QCOMPARE(ticks.step, step);
    QCOMPARE(ticks.count, count);
    QVERIFY(ticks.last() >= midnight + high);
}

void TestTrendChart::wheelZoomsTimeAndDoubleClickShowsAll()
{
    TrendChart view;
    view.resize(460, 300);
    QList<qreal> values;
    // 61 readings, the last at t0 + 600 s, with values going round 20, 21 and 22.
    for (int i = 0; i <= 60; ++i) // ten minutes, a reading each ten seconds
        values.append(20 + i % 3);
    view.setReadings(QStringLiteral("0x0001"), over(values), over(QList<qreal>(61, 3.0)));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Fetched once and read after each later change, so the checks rely on the chart keeping this
    // same axis object.
    QDateTimeAxis* time = timeAxisOf(view);
    // From and to whole minutes around the readings.
    QCOMPARE(time->min().toMSecsSinceEpoch(), t0);
    QVERIFY(time->max().toMSecsSinceEpoch() >= t0 + 600 * second);
    QCOMPARE(time->max().toMSecsSinceEpoch() % (60 * second), t0 % (60 * second));

    // Over the middle of the plot, two notches in: a quarter of the span around
    // it, shown from and to whole minutes.
    const QRectF plot = view.chart()->plotArea();
    // The wheel event needs viewport pixels, so the plot's centre goes from chart to scene to
    // viewport.
    const QPoint middle = view.mapFromScene(view.chart()->mapToScene(plot.center()));
    // The time under the pointer has to be read before zooming, as the same place may stand for
    // another time afterwards.
    const qint64 under = qint64(view.chart()->mapToValue(plot.center(), view.temperatures()).x());
    wheel(view, middle, 2);
    QVERIFY(view.isTimeZoomed());
    // A quarter of the ten minutes, widened at each end to the next tick: how
    // far apart ticks stand depends on how many labels the fonts leave room for.
    const qint64 span = time->max().toMSecsSinceEpoch() - time->min().toMSecsSinceEpoch();
    // Ticks enclose one gap fewer than their number; max() keeps a lone tick from dividing by
    // zero.
    const qint64 tickStep = span / std::max(1, time->tickCount() - 1);
    // With ticks a minute apart the bound is 150 + 120 = 270 s: a quarter from 225 to 375 s widens
    // to 180 to 420 s, which is 240 s and fits.
    QVERIFY2(span < 600 * second && span <= 150 * second + 2 * tickStep,
             qPrintable(QStringLiteral("%1 ms in %2 ticks").arg(span).arg(time->tickCount())));
    QVERIFY(time->min().toMSecsSinceEpoch() <= under && under <= time->max().toMSecsSinceEpoch());
    QTRY_VERIFY(shownLabels(view, Side::Below).size() >= 2);
    const QStringList zoomedLabels = textsOf(shownLabels(view, Side::Below));
    QCOMPARE(QSet<QString>(zoomedLabels.begin(), zoomedLabels.end()).size(), zoomedLabels.size());

    // A later reading leaves the zoom alone.
    values.append(21);
    // The added reading stands at t0 + 610 s, beyond the old end, which would stretch an axis that
    // follows the readings.
    view.setReadings(QStringLiteral("0x0001"), over(values), over(QList<qreal>(62, 3.0)));
    QCOMPARE(time->max().toMSecsSinceEpoch() - time->min().toMSecsSinceEpoch(), span);

    // Out again past the whole span shows it all; so does a double-click.
    wheel(view, middle, -4);
    QVERIFY(!view.isTimeZoomed());
    // Zooms in again so that the double-click has something to undo.
    wheel(view, middle, 1);
    QVERIFY(view.isTimeZoomed());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    QVERIFY(!view.isTimeZoomed());
    QCOMPARE(time->min().toMSecsSinceEpoch(), t0);
    // The full span now includes the reading added while zoomed, not just the ten minutes shown at
    // first.
    QVERIFY(time->max().toMSecsSinceEpoch() >= t0 + 610 * second);
}

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestTrendChart)
#include "tst_trendchart.moc"
