#include "TrendChart.h"

#include "TrendScale.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// Enough labels to read the chart by, few enough that none crowd the next
// one in a panel a few hundred pixels wide.
constexpr int valueIntervals = 5;
constexpr int timeIntervals = 5;
// The shortest span the wheel zooms to.
constexpr qint64 shortestSpanMs = 4000;

void setTicks(QValueAxis* axis, const TrendTicks& ticks, qreal unit)
{
    axis->setRange(qreal(ticks.first) * unit, qreal(ticks.last()) * unit);
    axis->setTickCount(ticks.count);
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
    const auto [lowT, highT] = units(temperatures, 1);
    setTicks(temperatureAxis, TrendScale::readings(lowT, highT, valueIntervals), 1);
    const auto [lowV, highV] = units(voltages, 10);
    setTicks(voltageAxis, TrendScale::readings(lowV, highV, valueIntervals), 0.1);
    firstMs = qint64(temperatures.constFirst().x());
    lastMs = qint64(temperatures.constLast().x());
    applyTimeRange();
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
    applyTimeRange();
}

void TrendChart::showAllTime()
{
    zoomed = false;
    applyTimeRange();
}

void TrendChart::applyTimeRange()
{
    const qint64 low = zoomed ? wantedLowMs : firstMs;
    const qint64 high = zoomed ? wantedHighMs : lastMs;
    // Whole hours of the local clock, not of UTC.
    const qint64 zoneMs = qint64(QDateTime::fromMSecsSinceEpoch(low).offsetFromUtc()) * 1000;
    const TrendTicks ticks = TrendScale::times(low + zoneMs, high + zoneMs, timeIntervals);
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(ticks.first - zoneMs),
                       QDateTime::fromMSecsSinceEpoch(ticks.last() - zoneMs));
    timeAxis->setTickCount(ticks.count);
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
