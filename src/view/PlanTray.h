#pragma once

#include <QListWidget>
#include <optional>

class QMimeData;

// The nodes of the network that are not on the floor plan yet, in a narrow
// list along the map's left side, each dragged from here onto the plan.
class PlanTray : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int width = 170;

    explicit PlanTray(QWidget* parent = nullptr);

    struct Row
    {
        int address = 0;
        QString text;
    };
    // These rows in this order, in place of those shown.
    void setRows(const QList<Row>& rows);
    QList<int> addresses() const;
    // The node a drag from the tray carries; none for other drags.
    static std::optional<int> addressIn(const QMimeData* data);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
};
