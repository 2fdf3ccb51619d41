#pragma once

#include <QIdentityProxyModel>
#include <QTimer>
#include <QWidget>

class EventLog;
class QListView;
class QPushButton;

// The event log's lines as the panel shows and copies them: the time of day,
// then the text; alerts in a colour of their own.
class EventLines : public QIdentityProxyModel
{
    Q_OBJECT

public:
    static const QColor alertColour;

    explicit EventLines(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// The event log under the map: newest at the bottom, followed while the user
// stays at the bottom and left alone while they read further up. Lines can be
// copied (Ctrl+C or the context menu) and cleared.
class EventsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit EventsPanel(EventLog& log, QWidget* parent = nullptr);

    QListView* lineView() const { return lines; }
    // The selected lines as shown, oldest first, one a line.
    QString selectedText() const;
    void copySelection() const;

private:
    bool isAtBottom() const;
    void rowsAboutToChange();
    void rowsInserted();
    void rowsRemoved(const QModelIndex& parent, int first, int last);

    EventLog& log;
    EventLines shown;
    QListView* lines = nullptr;
    QPushButton* clearButton = nullptr;
    // Following the bottom waits for the view's layout, once per burst of lines.
    QTimer follow;
    bool wasAtBottom = true;
    int scrolledTo = 0;
};
