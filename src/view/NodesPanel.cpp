#include "NodesPanel.h"

#include "NodeHistory.h"
#include "NodeTableModel.h"
#include "NodeText.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {
// The ages in the table and the details move on by the second.
constexpr int ageRepaintMs = 1000;

const char* const fieldNames[NodeTableModel::ColumnCount] = {
    "address", "role",       "depth",   "parent",       "temperature",
    "voltage", "lastReport", "reports", "meanInterval", "state"};

QString timeOfDay(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss"));
}
} // namespace

NodesPanel::NodesPanel(NodeTableModel& tableModel, const NodeHistory& nodeHistory, QWidget* parent)
    : QWidget(parent), model(tableModel), history(nodeHistory)
{
    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("nodeFilter"));
    filter->setPlaceholderText(tr("Filter by address, parent or role"));
    filter->setClearButtonEnabled(true);

    sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(&model);
    sorted->setSortRole(NodeTableModel::SortRole);
    sorted->setFilterRole(NodeTableModel::FilterRole);
    sorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(filter, &QLineEdit::textChanged, sorted, &QSortFilterProxyModel::setFilterFixedString);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("nodeTable"));
    table->setModel(sorted);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Fixed heights: thousands of rows are then never measured one by one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows as close as the text allows, so that more nodes are in sight.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSortingEnabled(true);
    table->sortByColumn(NodeTableModel::AddressColumn, Qt::AscendingOrder);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NodesPanel::takeSelection);

    auto* detailsBox = new QWidget(this);
    auto* form = new QFormLayout(detailsBox);
    form->setContentsMargins(0, 0, 0, 0);
    for (int column = 0; column < NodeTableModel::ColumnCount; ++column)
        fieldLabels.append(
            addDetail(form, fieldNames[column],
                      model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    firstSeenLabel = addDetail(form, "firstSeen", tr("First seen"));
    temperatureRangeLabel = addDetail(form, "temperatureRange", tr("Temperature over the capture"));
    voltageRangeLabel = addDetail(form, "voltageRange", tr("Voltage over the capture"));

    temperatureSeries = new QLineSeries;
    temperatureSeries->setName(tr("Temperature"));
    voltageSeries = new QLineSeries;
    voltageSeries->setName(tr("Voltage"));
    chart = new QChart;
    chart->addSeries(temperatureSeries);
    chart->addSeries(voltageSeries);
    timeAxis = new QDateTimeAxis;
    timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    timeAxis->setTickCount(4);
    temperatureAxis = new QValueAxis;
    temperatureAxis->setLabelFormat(QStringLiteral("%d"));
    voltageAxis = new QValueAxis;
    voltageAxis->setLabelFormat(QStringLiteral("%.1f"));
    voltageAxis->setTitleText(tr("V"));
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(temperatureAxis, Qt::AlignLeft);
    chart->addAxis(voltageAxis, Qt::AlignRight);
    for (QLineSeries* series : {temperatureSeries, voltageSeries})
        series->attachAxis(timeAxis);
    temperatureSeries->attachAxis(temperatureAxis);
    voltageSeries->attachAxis(voltageAxis);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chartView = new QChartView(chart, this);
    chartView->setObjectName(QStringLiteral("nodeTrend"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(180);

    // Until a node is picked, a word on how to pick one stands in for the
    // details and the trend.
    detailsHint = new QLabel(
        tr("Pick a node in the table or on the map to see its details and its readings."), this);
    detailsHint->setObjectName(QStringLiteral("detailsHint"));
    detailsHint->setWordWrap(true);
    detailsHint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    detailsHint->setContentsMargins(4, 4, 4, 4);
    nodeDetails = new QWidget(this);
    auto* detailsLayout = new QVBoxLayout(nodeDetails);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addWidget(detailsBox);
    detailsLayout->addWidget(chartView, 1);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(detailsHint);
    lowerLayout->addWidget(nodeDetails, 1);
    // The details scroll rather than push the panel past a small window.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(lower);
    scroll->setMinimumHeight(80);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table);
    split->addWidget(scroll);
    split->setChildrenCollapsible(false);
    // A few rows stay in sight above the details.
    table->setMinimumHeight(160);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(filter);
    layout->addWidget(split, 1);

    setTemperatureInCelsius(true);
    connect(&model, &NodeTableModel::flushed, this, [this] { refreshDetails(false); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { refreshDetails(true); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { refreshDetails(false); });

    // The ages are worked out when painted, so a repaint keeps them current.
    ageTimer = new QTimer(this);
    ageTimer->setInterval(ageRepaintMs);
    connect(ageTimer, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        table->viewport()->update();
        if (shownAddress >= 0)
            fieldLabels[NodeTableModel::LastReportColumn]->setText(
                model.index(model.rowOf(shownAddress), NodeTableModel::LastReportColumn)
                    .data()
                    .toString());
    });
    ageTimer->start();
    refreshDetails(true);
}

QLabel* NodesPanel::addDetail(QFormLayout* form, const char* name, const QString& title)
{
    auto* value = new QLabel(this);
    value->setObjectName(QLatin1String(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(title + QLatin1Char(':'), value);
    return value;
}

QString NodesPanel::detail(const QString& name) const
{
    const auto* label = findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

int NodesPanel::trendPoints() const
{
    return int(temperatureSeries->count());
}

void NodesPanel::selectNode(int address)
{
    // A node that just joined may still wait for its row.
    model.flush();
    const QModelIndex source = model.index(model.rowOf(address), 0);
    const QModelIndex shown = sorted->mapFromSource(source);
    selecting = true;
    if (shown.isValid()) {
        table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        table->scrollTo(shown);
    } else {
        table->selectionModel()->clearSelection();
    }
    selecting = false;
    takeSelection();
}

void NodesPanel::takeSelection()
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    const int address =
        rows.isEmpty() ? -1 : rows.constFirst().data(NodeTableModel::AddressRole).toInt();
    if (address == shownAddress)
        return;
    shownAddress = address;
    refreshDetails(true);
    if (!selecting)
        emit nodeSelected(address);
}

void NodesPanel::setTemperatureInCelsius(bool celsius)
{
    inCelsius = celsius;
    model.setTemperatureInCelsius(celsius);
    temperatureAxis->setTitleText(celsius ? tr("\u00B0C") : tr("\u00B0F"));
    refreshDetails(true);
}

void NodesPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshDetails(true);
}

void NodesPanel::refreshDetails(bool force)
{
    const int row = model.rowOf(shownAddress);
    const NodeStats* stats = history.stats(shownAddress);
    if (row < 0) {
        shownAddress = -1;
        stats = nullptr;
    }
    const qint64 reportMs = stats ? stats->lastReportMs : -1;
    const int reports = stats ? stats->reports : -1;
    if (!force && reportMs == shownReportMs && reports == shownReports)
        return;
    // Hidden, it is brought up to date when shown again.
    if (!isVisible() && !force)
        return;
    shownReportMs = reportMs;
    shownReports = reports;
    detailsHint->setVisible(row < 0);
    nodeDetails->setVisible(row >= 0);

    for (int column = 0; column < NodeTableModel::ColumnCount; ++column)
        fieldLabels[column]->setText(row < 0 ? QString()
                                             : model.index(row, column).data().toString());
    if (stats) {
        const auto degrees = [this](int celsius) {
            return NodeText::temperature(celsius, NodeRole::Router, inCelsius);
        };
        firstSeenLabel->setText(timeOfDay(stats->firstSeenMs));
        temperatureRangeLabel->setText(
            tr("min %1, max %2, mean %3")
                .arg(degrees(stats->minTemperature), degrees(stats->maxTemperature),
                     degrees(int(std::lround(stats->meanTemperature())))));
        voltageRangeLabel->setText(
            tr("min %1, max %2, mean %3")
                .arg(NodeText::voltage(stats->minVoltageTenths),
                     NodeText::voltage(stats->maxVoltageTenths),
                     NodeText::voltage(int(std::lround(stats->meanVoltageTenths())))));
    } else {
        firstSeenLabel->clear();
        temperatureRangeLabel->clear();
        voltageRangeLabel->clear();
    }
    refreshTrend();
}

void NodesPanel::refreshTrend()
{
    const std::vector<NodeReading> readings = history.readings(shownAddress);
    QList<QPointF> temperatures;
    QList<QPointF> voltages;
    temperatures.reserve(qsizetype(readings.size()));
    voltages.reserve(qsizetype(readings.size()));
    int lowT = 0;
    int highT = 0;
    int lowV = 0;
    int highV = 0;
    for (const NodeReading& reading : readings) {
        const auto at = qreal(history.timeOf(reading));
        const int t = inCelsius ? reading.temperature : NodeText::fahrenheit(reading.temperature);
        const bool first = temperatures.isEmpty();
        lowT = first ? t : std::min(lowT, t);
        highT = first ? t : std::max(highT, t);
        lowV = first ? reading.voltageTenths : std::min<int>(lowV, reading.voltageTenths);
        highV = first ? reading.voltageTenths : std::max<int>(highV, reading.voltageTenths);
        temperatures.append(QPointF(at, t));
        voltages.append(QPointF(at, reading.voltageTenths / 10.0));
    }
    temperatureSeries->replace(temperatures);
    voltageSeries->replace(voltages);
    if (readings.empty()) {
        chart->setTitle(QString());
        return;
    }
    chart->setTitle(NodeText::address(shownAddress));
    const qint64 first = history.timeOf(readings.front());
    // One reading still gets a span of time to stand in.
    const qint64 last = std::max(history.timeOf(readings.back()), first + 1000);
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    temperatureAxis->setRange(lowT - 1, highT + 1);
    voltageAxis->setRange((lowV - 1) / 10.0, (highV + 1) / 10.0);
}
