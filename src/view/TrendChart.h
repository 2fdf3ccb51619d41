#pragma once

#include <QChartView>
#include <QList>
#include <QPointF>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

// One node's temperature (whole degrees, left) and voltage (volts, right)
// over time. The axes end on whole steps of the data's own precision, so
// every label names a value a reading can take and each point lies level
// with the label of its value. The wheel zooms the time axis around the
// pointer; a double-click shows the whole capture again.
class TrendChart : public QChartView
{
    Q_OBJECT

public:
    explicit TrendChart(QWidget* parent = nullptr);

    // Points are (ms since the epoch, value), oldest first; no points
    // clears the chart. A zoomed time axis stays as it is.
    void setReadings(const QString& title, const QList<QPointF>& temperatures,
                     const QList<QPointF>& voltages);
    void setTemperatureUnit(const QString& unit);
    int pointCount() const;

    // The time axis shows about the wanted span around aroundMs; a span as
    // long as the readings' or longer shows them all.
    void zoomTime(qreal factor, qint64 aroundMs);
    void showAllTime();
    bool isTimeZoomed() const { return zoomed; }

    QLineSeries* temperatures() const { return temperatureSeries; }
    QLineSeries* voltages() const { return voltageSeries; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The axes' ends and ticks for the readings, the zoom and the room there is.
    void applyTicks();
    void relayout();

    QLineSeries* temperatureSeries = nullptr;
    QLineSeries* voltageSeries = nullptr;
    QDateTimeAxis* timeAxis = nullptr;
    QValueAxis* temperatureAxis = nullptr;
    QValueAxis* voltageAxis = nullptr;
    // The readings' lowest and highest, in degrees and tenths of a volt.
    int lowT = 0;
    int highT = 0;
    int lowV = 0;
    int highV = 0;
    // The readings' span, and the span the user zoomed to within it.
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    qint64 wantedLowMs = 0;
    qint64 wantedHighMs = 0;
    bool zoomed = false;
};
