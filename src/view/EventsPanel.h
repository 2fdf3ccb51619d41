#pragma once

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QWidget>

class EventLog;
class QButtonGroup;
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

// The lines of one kind of event, or all of them.
class EventFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum Show { All, Alerts, Link, Nodes };

    // `lines` has the log's rows (EventLines).
    EventFilter(const EventLog& log, QAbstractItemModel& lines, QObject* parent = nullptr);

    Show showing() const { return show; }
    void setShowing(Show show);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const EventLog& log;
    Show show = All;
};

// The event log under the map: newest at the bottom, followed while the user
// stays at the bottom (also as the panel changes size) and left alone while
// they read further up. A filter above the lines shows all of them, the
// alerts, the link's or the nodes'. Lines can be copied (Ctrl+C or the context
// menu) and cleared.
class EventsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit EventsPanel(EventLog& log, QWidget* parent = nullptr);

    QListView* lineView() const { return lines; }
    EventFilter::Show showing() const { return filter.showing(); }
    void setShowing(EventFilter::Show show);
    // The selected lines as shown, oldest first, one a line.
    QString selectedText() const;
    void copySelection() const;

private:
    void rowsAboutToChange();
    void rowsInserted();
    void rowsRemoved(const QModelIndex& parent, int first, int last);

    EventLog& log;
    EventLines shown;
    EventFilter filter;
    QListView* lines = nullptr;
    QButtonGroup* filterButtons = nullptr;
    QPushButton* clearButton = nullptr;
    // Following the bottom waits for the view's layout, once per burst of lines.
    QTimer follow;
    // Whether the user left the view at the bottom: only scrolling changes it,
    // not lines coming or the panel changing size.
    bool following = true;
    bool wasAtBottom = true;
    int scrolledTo = 0;
};
