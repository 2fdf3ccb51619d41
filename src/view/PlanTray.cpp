/*
 * Keeps each node's address in its item's user data and hands it to a drop target as decimal
 * digits under a private MIME format. mimeData writes that form and addressIn reads it back, so
 * the two must change together.
 */
#include "view/PlanTray.h"

#include "model/Site.h"

#include <QMimeData>

namespace {
const QString nodeMime = QStringLiteral("application/x-lumenwick-node");
} // namespace

PlanTray::PlanTray(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("planTray"));
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setSelectionMode(SingleSelection);
    setToolTip(tr("Nodes not on the plan yet: drag one onto the plan to place it."));
    setFixedWidth(width);
}

void PlanTray::setRows(const QList<Row>& rows)
{
    const int at = currentRow();
    clear();
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(row.text, this);
        item->setData(Qt::UserRole, row.address);
    }
    // clear() leaves no current row, hence the row read beforehand. If row 4 was current and three
    // rows remain, row 2 becomes current; with none current before, none is set.
    if (at >= 0 && count() > 0)
        setCurrentRow(std::min(at, count() - 1));
}

QList<int> PlanTray::addresses() const
{
    QList<int> shown;
    for (int i = 0; i < count(); ++i)
        shown.append(item(i)->data(Qt::UserRole).toInt());
    return shown;
}

QStringList PlanTray::mimeTypes() const
{
    return {nodeMime};
}

QMimeData* PlanTray::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // The selection mode allows one item, so the first is the whole drag.
    data->setData(nodeMime, QByteArray::number(items.first()->data(Qt::UserRole).toInt()));
    return data;
}

std::optional<int> PlanTray::addressIn(const QMimeData* data)
{
    if (!data || !data->hasFormat(nodeMime))
        return std::nullopt;
    // From another program too: only a node address is taken.
    const QByteArray text = data->data(nodeMime).left(8);
    bool ok = false;
    const int address = text.toInt(&ok);
    if (!ok || address < 0 || address > Site::largestAddress)
        return std::nullopt;
    return address;
}
