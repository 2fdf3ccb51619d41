#pragma once

#include <QList>
#include <QWidget>
#include <QtGlobal>

class NodeHistory;
class NodeTableModel;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

class QFormLayout;
class TrendChart;

// The table of nodes with a filter field above it and, below it, the
// selected node's details and the trend of its readings. Rows are picked by
// the user or by selectNode(); only the user's picks are announced.
class NodesPanel : public QWidget
{
    Q_OBJECT

public:
    NodesPanel(NodeTableModel& table, const NodeHistory& history, QWidget* parent = nullptr);

    // Selects the node's row and scrolls to it; -1, or a node without a
    // shown row, clears the selection.
    void selectNode(int address);
    int selectedNode() const { return shownAddress; }
    void setTemperatureInCelsius(bool celsius);

    QLineEdit* filterField() const { return filter; }
    QTableView* tableView() const { return table; }
    QSortFilterProxyModel* sortedModel() const { return sorted; }
    TrendChart* trendView() const { return chartView; }
    // The detail shown under this name (see the labels' object names).
    QString detail(const QString& name) const;
    int trendPoints() const;
    // Address, temperature, voltage, last report and state lead the table.
    static constexpr int leadingColumns = 5;
    // The panel's width that shows the leading columns whole, without
    // scrolling sideways.
    int leadingColumnsWidth() const;

signals:
    // The user picked the row of this node; -1 when the selection went away.
    void nodeSelected(int address);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitColumns();
    void takeSelection();
    // Shows the selected node's fields, statistics and trend if they changed
    // since last shown, or always when forced.
    void refreshDetails(bool force);
    void refreshTrend();
    QLabel* addDetail(QFormLayout* form, const char* name, const QString& title);

    NodeTableModel& model;
    const NodeHistory& history;
    QLineEdit* filter = nullptr;
    QTableView* table = nullptr;
    QSortFilterProxyModel* sorted = nullptr;
    QLabel* detailsHint = nullptr;
    QWidget* nodeDetails = nullptr; // the fields and the trend of the picked node
    QList<QLabel*> fieldLabels;     // one per table column
    QLabel* firstSeenLabel = nullptr;
    QLabel* temperatureRangeLabel = nullptr;
    QLabel* voltageRangeLabel = nullptr;
    QLabel* noteLabel = nullptr;
    TrendChart* chartView = nullptr;
    QTimer* ageTimer = nullptr;
    int shownAddress = -1;
    // The node whose trend the chart shows, kept zoomed while it reports.
    int trendAddress = -1;
    // What the details show, so that a flush that left the node alone costs nothing.
    qint64 shownReportMs = -1;
    int shownReports = -1;
    // The name and note shown, which change without a report.
    QString shownSiteText;
    bool inCelsius = true;
    // Set while the panel itself changes the selection.
    bool selecting = false;
};
