#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>
#include <functional>
#include <vector>

class AlertRules;
class NodeHistory;
class NodeList;
class Site;
struct NodeRecord;

// One row per node of the list but the sink, in the order they came; the
// values come from the list and the node's history. Changes are gathered
// and shown twice a second (or at flush()), so that a burst of
// reports costs the views one pass. The age of the last report is worked out
// when it is read: repainting shows it current without any dataChanged.
class NodeTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        AddressColumn,
        RoleColumn,
        DepthColumn,
        ParentColumn,
        TemperatureColumn,
        VoltageColumn,
        LastReportColumn,
        ReportsColumn,
        MeanIntervalColumn,
        StateColumn,
        AlertColumn,
        // The user's name for the node, edited in place.
        NameColumn,
        ColumnCount
    };
    enum Role {
        // A number wherever the column holds one, so that sorting is numeric.
        SortRole = Qt::UserRole,
        // The row's node address, in any column.
        AddressRole,
        // Address, parent, role and name as text, for the filter field.
        FilterRole,
    };

    static constexpr int flushIntervalMs = 500;

    NodeTableModel(NodeList& nodes, NodeHistory& history, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A name typed into the Name column goes to the site.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The Last report column's text: the time of day and how long ago.
    static QString lastReportText(qint64 reportMs, qint64 nowMs);
    // -1 when the node has no row.
    int rowOf(int address) const;
    int addressAt(int row) const;
    void setTemperatureInCelsius(bool celsius);
    // The rules whose episodes and mutes the Alert column shows.
    void setAlertRules(const AlertRules* rules);
    // Where the names come from and go to; it must outlive the model.
    void setSite(Site* names);
    // The site's note on the node; empty without a site.
    QString noteOf(int address) const;
    // Where "now" comes from for the ages, ms since the epoch.
    void setClock(std::function<qint64()> now);
    // Shows what changed since the last flush at once.
    void flush();

signals:
    // A flush showed changes; whoever shows one node's details looks again.
    void flushed();

private:
    void noteAdded(int address);
    void noteChanged(int address);
    void noteRemoved(int address);
    void reset();
    QVariant display(const NodeRecord& record, int column) const;
    QVariant sortKey(const NodeRecord& record, int column) const;
    QString alertText(int address) const;

    NodeList& nodes;
    NodeHistory& history;
    const AlertRules* alertRules = nullptr;
    Site* site = nullptr;
    std::vector<int> rows; // addresses
    QHash<int, int> rowsByAddress;
    QList<int> added;
    QSet<int> dirty;
    QTimer flushTimer;
    std::function<qint64()> clock;
    bool inCelsius = true;
};
