/*
 * Shows the nodes as a filtered, sorted table above a trend chart and text fields for one picked
 * node. Rows come from the table model through a sorting proxy, while ranges and readings come
 * from the history. A click in the table and a call to selectNode both end in takeSelection, which
 * keeps the picked address in shownAddress and has refreshDetails fill the labels and the chart.
 * Model signals lead to refreshDetails too, which skips the work if the node's report and site
 * text are unchanged. Row numbers differ between model and proxy, so the code passes addresses
 * around and looks the row up afresh.
 */
#include "view/NodesPanel.h"

#include "model/NodeHistory.h"
#include "model/NodeTableModel.h"
#include "model/NodeText.h"
#include "view/TrendChart.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// The ages in the table and the details move on by the second.
constexpr int ageRepaintMs = 1000;

// Object names of the detail labels, by which detail() finds them. They are indexed by model
// column, so a new or moved column needs its name at the same place here.
const char* const fieldNames[NodeTableModel::ColumnCount] = {
    "address",    "role",    "depth",        "parent", "temperature", "voltage",
    "lastReport", "reports", "meanInterval", "state",  "alert",       "name"};

QString timeOfDay(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss"));
}
} // namespace

// Keeps references to the model and the history without owning them, so both must outlive the
// panel. The model is not const because the panel flushes it and sets its temperature unit.
NodesPanel::NodesPanel(NodeTableModel& tableModel, const NodeHistory& nodeHistory, QWidget* parent)
    : QWidget(parent), model(tableModel), history(nodeHistory)
{
    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("nodeFilter"));
    filter->setPlaceholderText(tr("Filter by address, parent, role or name"));
    filter->setClearButtonEnabled(true);

    // The table sees the proxy's rows, not the model's, so an index must be mapped before it
    // crosses between them. The filter column stays at Qt's default, 0, so the text matched is
    // what the model gives for FilterRole in its first column.
    sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(&model);
    sorted->setSortRole(NodeTableModel::SortRole);
    sorted->setFilterRole(NodeTableModel::FilterRole);
    sorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A fixed string takes characters such as a dot or a star literally, so typing them never
    // forms a pattern.
    connect(filter, &QLineEdit::textChanged, sorted, &QSortFilterProxyModel::setFilterFixedString);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("nodeTable"));
    table->setModel(sorted);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the Name column takes edits (see the model's flags).
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Fixed heights: thousands of rows are then never measured one by one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows as close as the text allows, so that more nodes are in sight.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSortingEnabled(true);
    table->sortByColumn(NodeTableModel::AddressColumn, Qt::AscendingOrder);
    fitColumns();
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NodesPanel::takeSelection);

    auto* detailsBox = new QWidget(this);
    auto* form = new QFormLayout(detailsBox);
    form->setContentsMargins(0, 0, 0, 0);
    // Appended in column order, so that fieldLabels[column] is the label of that model column
    // wherever the table shows it.
    for (int column = 0; column < NodeTableModel::ColumnCount; ++column)
        fieldLabels.append(
            addDetail(form, fieldNames[column],
                      model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    firstSeenLabel = addDetail(form, "firstSeen", tr("First seen"));
    temperatureRangeLabel = addDetail(form, "temperatureRange", tr("Temperature over the capture"));
    voltageRangeLabel = addDetail(form, "voltageRange", tr("Voltage over the capture"));
    noteLabel = addDetail(form, "note", tr("Note"));
    noteLabel->setWordWrap(true);

    chartView = new TrendChart(this);
    chartView->setObjectName(QStringLiteral("nodeTrend"));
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
    // The trend first: the fields below mostly repeat the row, and in a
    // window of the first size only the top of the details is in sight.
    detailsLayout->addWidget(chartView, 1);
    detailsLayout->addWidget(detailsBox);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    // The hint and the details share this place; refreshDetails shows one and hides the other.
    lowerLayout->addWidget(detailsHint);
    lowerLayout->addWidget(nodeDetails, 1);
    // The details scroll rather than push the panel past a small window.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the contents follow the width of the scroll area, which the word-wrapped hint and note
    // need to break their lines to fit.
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

    // Gives the panel, the model and the chart the same unit from the start. It ends in
    // refreshDetails, so the labels, the hint and the chart must exist by now.
    setTemperatureInCelsius(true);
    connect(&model, &NodeTableModel::flushed, this, [this] { refreshDetails(false); });
    // A reset clears the table's selection without a selectionChanged signal, so takeSelection
    // does not run and the details are refreshed from here, by force.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { refreshDetails(true); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { refreshDetails(false); });

    // The ages are worked out when painted, so a repaint keeps them current.
    ageTimer = new QTimer(this);
    ageTimer->setInterval(ageRepaintMs);
    connect(ageTimer, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        // The cells are painted on the viewport, so the update must go there rather than to the
        // table itself.
        table->viewport()->update();
        // Unlike a cell, a label keeps the text it was given, so its age is fetched from the model
        // again at each tick.
        if (shownAddress >= 0)
            fieldLabels[NodeTableModel::LastReportColumn]->setText(
                model.index(model.rowOf(shownAddress), NodeTableModel::LastReportColumn)
                    .data()
                    .toString());
    });
    ageTimer->start();
    refreshDetails(true);
}

// Puts the leading columns first and sets starting widths from sample texts instead of the rows,
// so the cost does not grow with the number of nodes.
void NodesPanel::fitColumns()
{
    using Table = NodeTableModel;
    // What a glance needs comes first; the tree's details may follow off to the right.
    // The user's name follows at once, where it is first in sight when the panel widens.
    const int leading[] = {Table::AddressColumn,    Table::TemperatureColumn, Table::VoltageColumn,
                           Table::LastReportColumn, Table::StateColumn,       Table::NameColumn};
    QHeaderView* header = table->horizontalHeader();
    // Going from left to right, each move leaves the places already filled alone but shifts the
    // sections it passes, hence the fresh visualIndex. With columns numbered as in fieldNames,
    // temperature goes from place 4 to 1, which pushes role, depth and parent one to the right;
    // voltage, still at 5, then goes to 2.
    for (int place = 0; place < int(std::size(leading)); ++place)
        header->moveSection(header->visualIndex(leading[place]), place);

    // Each column as wide as the longest text it can hold, so that none is cut.
    const auto temperatures = [] {
        // Both ends of the range in both units, so that the column still fits after a change of
        // unit.
        QStringList texts;
        for (bool celsius : {true, false})
            for (int degrees : {-40, 125})
                texts.append(NodeText::temperature(degrees, NodeRole::Router, celsius));
        return texts;
    };
    const auto lastReports = [] {
        QStringList texts;
        // Only the width of the text matters, so any fixed moment will do. The ages tried are 59
        // seconds, 59 minutes and 999 hours.
        const qint64 at = QDateTime(QDate(2026, 1, 1), QTime(23, 58, 58)).toMSecsSinceEpoch();
        for (qint64 ago : {59'000LL, 59 * 60'000LL, 999 * 3'600'000LL})
            texts.append(NodeTableModel::lastReportText(at, at + ago));
        return texts;
    };
    // One entry per model column, in column order. An empty entry leaves the width to the title
    // alone.
    const QStringList widest[Table::ColumnCount] = {
        {NodeText::address(0xFFFF)},
        {NodeText::role(NodeRole::EndDevice), NodeText::role(NodeRole::Unclassified)},
        {QStringLiteral("99")},
        {NodeText::address(0xFFFF)},
        temperatures(),
        {NodeText::voltage(-128), NodeText::voltage(127)},
        lastReports(),
        {QStringLiteral("9999999")},
        {QStringLiteral("9999.9 s")},
        {NodeText::state(NodeRole::Router, true), NodeText::state(NodeRole::Placeholder, true),
         NodeText::state(NodeRole::Placeholder, false)},
        {},
        // A name of a usual length; a longer one is cut, as the panel is narrow.
        {QStringLiteral("Boiler room north")}};
    const QFontMetrics cells = table->fontMetrics();
    const QFontMetrics titles = header->fontMetrics();
    QStyle* look = table->style();
    // The cell's own margins and the focus frame on each side.
    const int cellRoom = 2 * (look->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) +
                         2 * look->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, table) + 6;
    // The title's margins and the sort arrow beside it.
    const int titleRoom = 4 * look->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                          look->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    for (int column = 0; column < Table::ColumnCount; ++column) {
        // The width starts from the title and grows to the widest sample: a title needing 70
        // pixels over samples needing 52 and 84 gives 84.
        int width = titles.horizontalAdvance(
                        model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                    titleRoom;
        for (const QString& text : widest[column])
            width = std::max(width, cells.horizontalAdvance(text) + cellRoom);
        header->resizeSection(column, width);
    }
}

// Width the panel needs to show its first leadingColumns columns in full. It goes by place on
// screen, so it counts on the order set by fitColumns.
int NodesPanel::leadingColumnsWidth() const
{
    const QHeaderView* header = table->horizontalHeader();
    int width = 0;
    for (int place = 0; place < leadingColumns; ++place)
        width += header->sectionSize(header->logicalIndex(place));
    const QMargins margins = layout()->contentsMargins();
    // The frame, a vertical scroll bar and the panel's margins around them.
    return width + 2 * table->frameWidth() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table) + margins.left() +
           margins.right();
}

// Adds a row to the form and returns its value label. The form moves the label into its own
// widget, still below the panel, so detail() can find it by name.
QLabel* NodesPanel::addDetail(QFormLayout* form, const char* name, const QString& title)
{
    auto* value = new QLabel(this);
    value->setObjectName(QLatin1String(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(title + QLatin1Char(':'), value);
    return value;
}

// Searches all descendants of the panel. An unknown name gives an empty string, just as a blank
// field does.
QString NodesPanel::detail(const QString& name) const
{
    const auto* label = findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

int NodesPanel::trendPoints() const
{
    return chartView->pointCount();
}

// Picks a node on behalf of other code. While selecting is set, takeSelection updates the details
// but does not emit nodeSelected, so the caller does not get its own choice back.
void NodesPanel::selectNode(int address)
{
    // A node that just joined may still wait for its row.
    model.flush();
    const QModelIndex source = model.index(model.rowOf(address), 0);
    const QModelIndex shown = sorted->mapFromSource(source);
    selecting = true;
    // The index is invalid both for a node without a row and for one the filter hides; either way
    // the selection is cleared.
    if (shown.isValid()) {
        table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        table->scrollTo(shown);
    } else {
        table->selectionModel()->clearSelection();
    }
    selecting = false;
    // If the selection changed above, its signal has already done this and the call returns at
    // once. It counts when the selection stayed as it was but shownAddress did not match it.
    takeSelection();
}

void NodesPanel::takeSelection()
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    // With no row selected the address is -1, which the rest of the panel reads as no node.
    const int address =
        rows.isEmpty() ? -1 : rows.constFirst().data(NodeTableModel::AddressRole).toInt();
    if (address == shownAddress)
        return;
    shownAddress = address;
    refreshDetails(true);
    // Emitted after the refresh, so that a listener reading the details finds those of the new
    // node.
    if (!selecting)
        emit nodeSelected(address);
}

void NodesPanel::setTemperatureInCelsius(bool celsius)
{
    inCelsius = celsius;
    model.setTemperatureInCelsius(celsius);
    chartView->setTemperatureUnit(celsius ? tr("\u00B0C") : tr("\u00B0F"));
    // Forced, as a change of unit alters neither the report nor the site text, and a plain refresh
    // would return early.
    refreshDetails(true);
}

// Catches up on the refreshes that were skipped while the panel was hidden.
void NodesPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshDetails(true);
}

// Fills the details and the trend for shownAddress. Without force it does so only if the panel is
// visible and the last report time, the report count, the name or the note has changed.
void NodesPanel::refreshDetails(bool force)
{
    const int row = model.rowOf(shownAddress);
    const NodeStats* stats = history.stats(shownAddress);
    // A node that has lost its row is dropped here, even if the history still holds figures for
    // it.
    if (row < 0) {
        shownAddress = -1;
        stats = nullptr;
    }
    const qint64 reportMs = stats ? stats->lastReportMs : -1;
    const int reports = stats ? stats->reports : -1;
    const QString note = row < 0 ? QString() : model.noteOf(shownAddress);
    // The line break keeps name and note apart, so moving a word from one to the other counts as a
    // change. It also makes the text of a row with neither differ from the empty text used for no
    // row.
    const QString siteText =
        row < 0 ? QString()
                : model.index(row, NodeTableModel::NameColumn).data().toString() + u'\n' + note;
    if (!force && reportMs == shownReportMs && reports == shownReports && siteText == shownSiteText)
        return;
    // Hidden, it is brought up to date when shown again.
    if (!isVisible() && !force)
        return;
    // Stored only past both returns, so a change skipped while hidden still counts as not shown.
    shownReportMs = reportMs;
    shownReports = reports;
    shownSiteText = siteText;
    noteLabel->setText(note);
    detailsHint->setVisible(row < 0);
    nodeDetails->setVisible(row >= 0);

    for (int column = 0; column < NodeTableModel::ColumnCount; ++column)
        fieldLabels[column]->setText(row < 0 ? QString()
                                             : model.index(row, column).data().toString());
    if (stats) {
        // The figures are kept in Celsius and turned into the chosen unit here. Means are rounded
        // to whole numbers first, halves away from zero: 21.5 becomes 22 and -0.5 becomes -1.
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

// Rebuilds both curves from all the readings the history returns for the node, converting
// temperatures to the unit in use.
void NodesPanel::refreshTrend()
{
    const std::vector<NodeReading> readings = history.readings(shownAddress);
    QList<QPointF> temperatures;
    QList<QPointF> voltages;
    temperatures.reserve(qsizetype(readings.size()));
    voltages.reserve(qsizetype(readings.size()));
    for (const NodeReading& reading : readings) {
        const auto at = qreal(history.timeOf(reading));
        const int t = inCelsius ? reading.temperature : NodeText::fahrenheit(reading.temperature);
        temperatures.append(QPointF(at, t));
        // Dividing by 10.0 keeps the fraction: 31 tenths are drawn at 3.1, where an integer
        // division would give 3.
        voltages.append(QPointF(at, reading.voltageTenths / 10.0));
    }
    // Another node's trend starts with its whole capture in sight.
    if (shownAddress != trendAddress)
        chartView->showAllTime();
    // Remembered so that later reports from the same node do not call showAllTime again.
    trendAddress = shownAddress;
    chartView->setReadings(NodeText::address(shownAddress), temperatures, voltages);
}
