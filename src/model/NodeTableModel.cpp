/*
 * Presents the listed nodes as a flat Qt table, one row per node other than the sink. Rows hold
 * addresses rather than record pointers; cell contents are looked up in the node list and the
 * history each time a view asks. Signals from the list, the alert rules and the site names are
 * queued as added or dirty addresses, and flush() turns the queue into insert and change notices
 * for the views. Removal and clearing skip the queue, since their records are already gone when
 * the signal arrives. rows and rowsByAddress mirror each other and must change together.
 */
#include "model/NodeTableModel.h"

#include "model/AlertRules.h"
#include "model/NodeHistory.h"
#include "model/NodeList.h"
#include "model/NodeText.h"
#include "model/ReportClock.h"
#include "model/Site.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

// Connects first, then takes over the nodes already listed, in list order; later arrivals go to
// the end. The list is held by reference, so it must outlive the model.
NodeTableModel::NodeTableModel(NodeList& list, NodeHistory& nodeHistory, QObject* parent)
    : QAbstractTableModel(parent), nodes(list), history(nodeHistory), clock(&ReportClock::wallMs)
{
    flushTimer.setSingleShot(true);
    flushTimer.setInterval(flushIntervalMs);
    connect(&flushTimer, &QTimer::timeout, this, &NodeTableModel::flush);
    connect(&nodes, &NodeList::nodeAdded, this, &NodeTableModel::noteAdded);
    connect(&nodes, &NodeList::valuesChanged, this, &NodeTableModel::noteChanged);
    connect(&nodes, &NodeList::nodeRemoved, this, &NodeTableModel::noteRemoved);
    connect(&nodes, &NodeList::cleared, this, &NodeTableModel::reset);
    for (int i = 0; i < nodes.count(); ++i) {
        NodeRecord* record = nullptr;
        if (nodes.nodeAt(i, record) && record->address != 0) {
            rowsByAddress.insert(record->address, int(rows.size()));
            rows.push_back(record->address);
        }
    }
}

// The table is flat: a valid parent is a cell, and cells have no children, hence 0 here and in
// columnCount().
int NodeTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int NodeTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Gives -1 for an address without a row: the sink, an unknown node, or one still waiting in added
// for the next flush.
int NodeTableModel::rowOf(int address) const
{
    return rowsByAddress.value(address, -1);
}

int NodeTableModel::addressAt(int row) const
{
    return row >= 0 && row < int(rows.size()) ? rows[size_t(row)] : -1;
}

QVariant NodeTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows.size()))
        return {};
    const int address = rows[size_t(index.row())];
    const NodeRecord* record = nodes.recordOf(address);
    // NodeList erases a record before it emits nodeRemoved or cleared, so a row can briefly stand
    // for a node that is no longer listed; its cells are then empty.
    if (!record)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return display(*record, index.column());
    case Qt::EditRole:
        // An editor opens with the current name; the other columns offer nothing to edit.
        return index.column() == NameColumn ? display(*record, NameColumn) : QVariant();
    case SortRole:
        return sortKey(*record, index.column());
    case AddressRole:
        return address;
    case FilterRole:
        // Own address, parent, role and name are joined by spaces, so that one filter text can
        // match any of them.
        return NodeText::address(address) + QLatin1Char(' ') +
               NodeText::address(record->parentAddress) + QLatin1Char(' ') +
               NodeText::role(record->role) + QLatin1Char(' ') +
               display(*record, NameColumn).toString();
    case Qt::TextAlignmentRole:
        return index.column() == RoleColumn || index.column() == StateColumn ||
                       index.column() == NameColumn
                   ? int(Qt::AlignLeft | Qt::AlignVCenter)
                   : int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant NodeTableModel::display(const NodeRecord& record, int column) const
{
    // Null while the history holds nothing for this node; the report columns below then show an
    // empty text or a count of 0.
    const NodeStats* stats = history.stats(record.address);
    // A placeholder holds no reading, whether never heard from or silent.
    const bool hasValues = record.role != NodeRole::Placeholder;
    switch (column) {
    case AddressColumn:
        return NodeText::address(record.address);
    case RoleColumn:
        return NodeText::role(record.role);
    case DepthColumn:
        return record.depth;
    case ParentColumn:
        return NodeText::address(record.parentAddress);
    case TemperatureColumn:
        return hasValues ? NodeText::temperature(record.temperature, record.role, inCelsius)
                         : QString();
    case VoltageColumn:
        return hasValues ? NodeText::voltage(record.voltageTenths) : QString();
    case LastReportColumn:
        if (!stats)
            return QString();
        return lastReportText(stats->lastReportMs, clock());
    case ReportsColumn:
        return stats ? stats->reports : 0;
    case MeanIntervalColumn:
        // An interval needs two reports, so a single one leaves the cell empty. A mean of 12340 ms
        // reads "12.3 s".
        return stats && stats->reports > 1
                   ? tr("%1 s").arg(stats->meanIntervalMs() / 1000.0, 0, 'f', 1)
                   : QString();
    case StateColumn:
        return NodeText::state(record.role, stats != nullptr);
    case AlertColumn:
        return alertText(record.address);
    case NameColumn:
        return site ? site->name(record.address) : QString();
    default:
        return {};
    }
}

QString NodeTableModel::alertText(int address) const
{
    if (!alertRules)
        return {};
    // The alert is tested before the mute, so a node that is both shows the alert.
    if (alertRules->isInAlert(address))
        return tr("\u26A0 Low voltage");
    return alertRules->isMuted(address) ? tr("Muted") : QString();
}

void NodeTableModel::setAlertRules(const AlertRules* rules)
{
    if (alertRules)
        disconnect(alertRules, nullptr, this, nullptr);
    alertRules = rules;
    if (!rules)
        return;
    // Passing this as the context ties the lambda to the model, which lets the disconnect above
    // find and drop it when the rules are replaced.
    connect(rules, &AlertRules::alertStateChanged, this,
            [this](int address, bool) { noteChanged(address); });
    connect(rules, &AlertRules::mutedChanged, this,
            [this](int address, bool) { noteChanged(address); });
}

// Returns raw numbers where display() returns formatted text, so that 9 sorts before 10. The
// temperature key ignores the chosen unit, so switching units leaves the order as it was.
QVariant NodeTableModel::sortKey(const NodeRecord& record, int column) const
{
    const NodeStats* stats = history.stats(record.address);
    const bool hasValues = record.role != NodeRole::Placeholder;
    switch (column) {
    case AddressColumn:
        return record.address;
    case RoleColumn:
        return NodeText::role(record.role);
    case DepthColumn:
        return record.depth;
    case ParentColumn:
        return record.parentAddress;
    case TemperatureColumn:
        // Nodes without a reading sort below every reading.
        return hasValues ? record.temperature : std::numeric_limits<int>::min();
    case VoltageColumn:
        // A reading of 0 tenths still sorts above a node without one.
        return hasValues ? record.voltageTenths : -1;
    case LastReportColumn:
        return stats ? stats->lastReportMs : qint64(0);
    case ReportsColumn:
        return stats ? stats->reports : 0;
    case MeanIntervalColumn:
        return stats ? stats->meanIntervalMs() : qint64(0);
    case StateColumn:
        return NodeText::state(record.role, stats != nullptr);
    case AlertColumn:
        return alertText(record.address);
    case NameColumn:
        // Named nodes first, then by name whatever its case.
        return site ? site->name(record.address).toCaseFolded() : QString();
    default:
        return {};
    }
}

// Both times are milliseconds since the epoch; the first part is shown in local time, the second
// is the difference, 60000 for a report one minute old.
QString NodeTableModel::lastReportText(qint64 reportMs, qint64 nowMs)
{
    return tr("%1, %2").arg(
        QDateTime::fromMSecsSinceEpoch(reportMs).toString(QStringLiteral("hh:mm:ss")),
        NodeText::age(nowMs - reportMs));
}

QVariant NodeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case AddressColumn:
        return tr("Address");
    case RoleColumn:
        return tr("Role");
    case DepthColumn:
        return tr("Depth");
    case ParentColumn:
        return tr("Parent");
    case TemperatureColumn:
        return tr("Temperature");
    case VoltageColumn:
        return tr("Voltage");
    case LastReportColumn:
        return tr("Last report");
    case ReportsColumn:
        return tr("Reports");
    case MeanIntervalColumn:
        return tr("Mean interval");
    case StateColumn:
        return tr("State");
    case AlertColumn:
        return tr("Alert");
    case NameColumn:
        return tr("Name");
    default:
        return {};
    }
}

Qt::ItemFlags NodeTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Names are stored in the site, so without one the column is read-only.
    if (site && index.isValid() && index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool NodeTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!site || role != Qt::EditRole || index.column() != NameColumn)
        return false;
    const int address = addressAt(index.row());
    if (address < 0)
        return false;
    site->setName(address, value.toString());
    // Shown at once, not at the next flush: the user is looking at the cell.
    flush();
    return true;
}

QString NodeTableModel::noteOf(int address) const
{
    return site ? site->note(address) : QString();
}

void NodeTableModel::setSite(Site* names)
{
    if (site)
        disconnect(site, nullptr, this, nullptr);
    site = names;
    if (site) {
        connect(site, &Site::changed, this, &NodeTableModel::noteChanged);
        // All names may differ now, so one notice covers the whole column instead of queueing each
        // address.
        connect(site, &Site::replaced, this, [this] {
            if (!rows.empty())
                emit dataChanged(index(0, NameColumn), index(int(rows.size()) - 1, NameColumn));
        });
    }
}

void NodeTableModel::setTemperatureInCelsius(bool celsius)
{
    if (celsius == inCelsius)
        return;
    inCelsius = celsius;
    if (!rows.empty())
        emit dataChanged(index(0, TemperatureColumn),
                         index(int(rows.size()) - 1, TemperatureColumn));
}

// The function must be callable: display() calls it for each last-report cell that has statistics,
// and an empty std::function throws.
void NodeTableModel::setClock(std::function<qint64()> now)
{
    clock = std::move(now);
}

void NodeTableModel::noteAdded(int address)
{
    if (address == 0 || rowsByAddress.contains(address))
        return;
    added.append(address);
    // Starting a running timer begins its interval again, so a burst of arrivals is gathered into
    // one insertion.
    flushTimer.start();
}

void NodeTableModel::noteChanged(int address)
{
    dirty.insert(address);
    // Unlike an arrival, a change leaves a running timer alone, so repeated changes do not put off
    // the flush.
    if (!flushTimer.isActive())
        flushTimer.start();
}

void NodeTableModel::noteRemoved(int address)
{
    // A node that leaves before the flush must not get a row from it.
    added.removeOne(address);
    dirty.remove(address);
    const int row = rowOf(address);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.erase(rows.begin() + row);
    rowsByAddress.remove(address);
    // The rows below have moved up by one. With five rows and row 2 removed, the addresses once at
    // 3 and 4 are now mapped to 2 and 3.
    for (int later = row; later < int(rows.size()); ++later)
        rowsByAddress[rows[size_t(later)]] = later;
    endRemoveRows();
}

// After clearing, the list holds at most the sink, which has no row, so nothing is read back. A
// timer still running does no harm: flush() returns on empty queues.
void NodeTableModel::reset()
{
    beginResetModel();
    rows.clear();
    rowsByAddress.clear();
    added.clear();
    dirty.clear();
    endResetModel();
}

void NodeTableModel::flush()
{
    flushTimer.stop();
    if (added.isEmpty() && dirty.isEmpty())
        return;
    if (!added.isEmpty()) {
        const int first = int(rows.size());
        // Qt wants the inclusive range announced before the rows change: 5 rows and 3 arrivals
        // give 5 to 7.
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        for (int address : std::as_const(added)) {
            rowsByAddress.insert(address, int(rows.size()));
            rows.push_back(address);
            // Views read a new row in full, so a separate change notice for it would be redundant.
            dirty.remove(address);
        }
        added.clear();
        endInsertRows();
    }
    // One notice per run of neighbouring rows: a sorting proxy re-sorts just
    // the rows named, where one notice over the whole span would re-sort all.
    QList<int> changed;
    changed.reserve(dirty.size());
    for (int address : std::as_const(dirty)) {
        // Addresses without a row, such as the sink's, drop out here.
        const int row = rowOf(address);
        if (row >= 0)
            changed.append(row);
    }
    dirty.clear();
    std::sort(changed.begin(), changed.end());
    for (qsizetype i = 0; i < changed.size();) {
        qsizetype end = i + 1;
        // Sorting put neighbours side by side, so a run grows while each row is one more than the
        // last. Rows 2, 3, 4 and 7 give two notices, 2 to 4 and 7 to 7.
        while (end < changed.size() && changed[end] == changed[end - 1] + 1)
            ++end;
        emit dataChanged(index(changed[i], 0), index(changed[end - 1], ColumnCount - 1));
        i = end;
    }
    emit flushed();
}
