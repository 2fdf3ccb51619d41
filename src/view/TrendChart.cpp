#include "view/TrendChart.h"

#include "view/TrendScale.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace {
// Enough labels to read the chart by; fewer when the chart is small, as a
// label without room is cut to "..." by the chart.
constexpr int mostIntervals = 5;
// The shortest span the wheel zooms to.
constexpr qint64 shortestSpanMs = 4000;

void setTicks(QValueAxis* axis, const TrendTicks& ticks, qreal unit)
{
    axis->setTickCount(ticks.count);
    axis->setRange(qreal(ticks.first) * unit, qreal(ticks.last()) * unit);
}
} // namespace

TrendChart::TrendChart(QWidget* parent) : QChartView(parent)
{
    temperatureSeries = new QLineSeries;
    temperatureSeries->setName(tr("Temperature"));
    voltageSeries = new QLineSeries;
    voltageSeries->setName(tr("Voltage"));
    auto* trend = new QChart;
    trend->addSeries(temperatureSeries);
    trend->addSeries(voltageSeries);
    timeAxis = new QDateTimeAxis;
    timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    temperatureAxis = new QValueAxis;
    // Printed from the tick's own value: every tick sits on a whole degree
    // or a whole tenth of a volt, so nothing is rounded to a neighbour's text.
    temperatureAxis->setLabelFormat(QStringLiteral("%.0f"));
    voltageAxis = new QValueAxis;
    voltageAxis->setLabelFormat(QStringLiteral("%.1f"));
    voltageAxis->setTitleText(tr("V"));
    trend->addAxis(timeAxis, Qt::AlignBottom);
    trend->addAxis(temperatureAxis, Qt::AlignLeft);
    trend->addAxis(voltageAxis, Qt::AlignRight);
    for (QLineSeries* series : {temperatureSeries, voltageSeries})
        series->attachAxis(timeAxis);
    temperatureSeries->attachAxis(temperatureAxis);
    voltageSeries->attachAxis(voltageAxis);
    trend->legend()->setAlignment(Qt::AlignBottom);
    trend->setMargins(QMargins(2, 2, 2, 2));
    // The view made a chart of its own, which it lets go of, undeleted, here.
    std::unique_ptr<QChart> made(chart());
    setChart(trend);
    setRenderHint(QPainter::Antialiasing);
    setToolTip(tr("Wheel: zoom the time. Double-click: the whole capture."));
}

void TrendChart::setTemperatureUnit(const QString& unit)
{
    temperatureAxis->setTitleText(unit);
}

int TrendChart::pointCount() const
{
    return int(temperatureSeries->count());
}

void TrendChart::setReadings(const QString& title, const QList<QPointF>& temperatures,
                             const QList<QPointF>& voltages)
{
    temperatureSeries->replace(temperatures);
    voltageSeries->replace(voltages);
    if (temperatures.isEmpty()) {
        chart()->setTitle(QString());
        zoomed = false;
        return;
    }
    chart()->setTitle(title);
    const auto units = [](const QList<QPointF>& points, qreal perUnit) {
        int low = 0;
        int high = 0;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const int value = int(std::lround(points[i].y() * perUnit));
            low = i == 0 ? value : std::min(low, value);
            high = i == 0 ? value : std::max(high, value);
        }
        return std::pair{low, high};
    };
    std::tie(lowT, highT) = units(temperatures, 1);
    std::tie(lowV, highV) = units(voltages, 10);
    firstMs = qint64(temperatures.constFirst().x());
    lastMs = qint64(temperatures.constLast().x());
    applyTicks();
}

void TrendChart::zoomTime(qreal factor, qint64 aroundMs)
{
    if (pointCount() == 0)
        return;
    const qint64 low = zoomed ? wantedLowMs : firstMs;
    const qint64 high = zoomed ? wantedHighMs : lastMs;
    const qint64 span = std::max<qint64>(qint64(qreal(high - low) * factor), shortestSpanMs);
    if (span >= lastMs - firstMs) {
        showAllTime();
        return;
    }
    // The time under the pointer stays under it.
    aroundMs = std::clamp(aroundMs, low, high);
    const qreal share = high > low ? qreal(aroundMs - low) / qreal(high - low) : 0.5;
    wantedLowMs = aroundMs - qint64(share * qreal(span));
    wantedHighMs = wantedLowMs + span;
    zoomed = true;
    applyTicks();
}

void TrendChart::showAllTime()
{
    zoomed = false;
    applyTicks();
}

void TrendChart::applyTicks()
{
    if (pointCount() == 0)
        return;
    // A label and as much room again between two ticks; the title, the
    // legend and the time labels take about three lines of the height, and
    // the value labels with their titles the sides of the width.
    const QFontMetrics labels(temperatureAxis->labelsFont());
    const int line = labels.height();
    const int sides = 2 * (labels.horizontalAdvance(QStringLiteral("-00.0")) + 2 * line);
    const auto fitting = [](int room, int each) {
        return std::clamp(room / std::max(1, each), 1, mostIntervals);
    };
    const int valueIntervals = fitting(viewport()->height() - 3 * line - 30, 2 * line);
    const int timeIntervals = fitting(viewport()->width() - sides,
                                      labels.horizontalAdvance(QStringLiteral("00:00:00")) * 3 / 2);
    setTicks(temperatureAxis, TrendScale::readings(lowT, highT, valueIntervals), 1);
    setTicks(voltageAxis, TrendScale::readings(lowV, highV, valueIntervals), 0.1);

    const qint64 low = zoomed ? wantedLowMs : firstMs;
    const qint64 high = zoomed ? wantedHighMs : lastMs;
    // Whole hours of the local clock, not of UTC.
    const qint64 zoneMs = qint64(QDateTime::fromMSecsSinceEpoch(low).offsetFromUtc()) * 1000;
    const TrendTicks ticks = TrendScale::times(low + zoneMs, high + zoneMs, timeIntervals);
    timeAxis->setTickCount(ticks.count);
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(ticks.first - zoneMs),
                       QDateTime::fromMSecsSinceEpoch(ticks.last() - zoneMs));
    relayout();
}

void TrendChart::relayout()
{
    // New ranges lay the axes out at once, but with the labels' room from
    // the last layout: labels wider than before were elided ("...") and a new
    // tick count was not drawn until the chart was resized. Laid out afresh,
    // both take the new labels.
    QGraphicsLayout* layout = chart()->layout();
    layout->invalidate();
    layout->activate();
}

void TrendChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    applyTicks();
}

void TrendChart::wheelEvent(QWheelEvent* event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0 || pointCount() == 0) {
        event->ignore();
        return;
    }
    const QPointF at = chart()->mapToValue(
        chart()->mapFromScene(mapToScene(event->position().toPoint())), temperatureSeries);
    // Each notch halves or doubles the span.
    zoomTime(std::pow(0.5, notches), qint64(at.x()));
    event->accept();
}

void TrendChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    showAllTime();
    event->accept();
}
