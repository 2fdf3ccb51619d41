#pragma once

#include <QAbstractListModel>
#include <QTimer>
#include <QWidget>

class EventLog;
class QListView;
class QPushButton;

// The event log's lines as the panel shows and copies them: the time of day,
// then the text; alerts in a colour of their own. New lines reach the view in
// batches, publishMs apart: a view lays out and paints once per batch, not
// once per line, when a network of thousands joins at once.
class EventLines : public QAbstractListModel
{
    Q_OBJECT

public:
    static const QColor alertColour;
    static constexpr int publishMs = 50;

    explicit EventLines(const EventLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void publish();
    void oldestGoing(const QModelIndex& parent, int first, int last);
    void oldestGone();

    const EventLog& log;
    // The log's first `shown` lines are rows here; lines go only from the
    // front and come only at the end, so a row is the log's row.
    int shown = 0;
    // Rows on their way out, between the log's two signals.
    int removing = 0;
    QTimer publishTimer;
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
