/*
 * Shows the event log as a list that can be filtered, copied and cleared, and that stays at its
 * newest line unless the user scrolls up. Lines pass from the log through EventLines, which
 * announces new ones in batches, then through EventFilter, which keeps those of the chosen kind,
 * to the list view. Both models address the log by the same row numbers, so insertions may reach
 * the view late, but removals and resets are passed on at once. EventsPanel notes the scroll
 * position before the filtered rows change and afterwards either follows the end or holds the
 * user's place.
 */
#include "view/EventsPanel.h"

#include "model/EventLog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

const QColor EventLines::alertColour = QColor(0xB0, 0x1C, 0x1C);

// `shown` is how many of the log's rows the view has been told of; it may lag behind the log's own
// count until publish() runs.
EventLines::EventLines(const EventLog& log, QObject* parent) : QAbstractListModel(parent), log(log)
{
    publishTimer.setSingleShot(true);
    publishTimer.setInterval(publishMs);
    connect(&publishTimer, &QTimer::timeout, this, &EventLines::publish);
    // A running timer is not restarted: a steady stream of lines would otherwise put off publish()
    // for as long as it lasted.
    connect(&log, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!publishTimer.isActive())
            publishTimer.start();
    });
    connect(&log, &QAbstractItemModel::rowsAboutToBeRemoved, this, &EventLines::oldestGoing);
    connect(&log, &QAbstractItemModel::rowsRemoved, this, &EventLines::oldestGone);
    connect(&log, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Rows not announced yet must not be reported as changed. With 5 shown, a change
                // of rows 3 to 8 is passed on as 3 to 4, and one of rows 6 to 8 not at all.
                const int last = std::min(bottomRight.row(), shown - 1);
                if (topLeft.row() <= last)
                    emit dataChanged(index(topLeft.row()), index(last));
            });
    connect(&log, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        beginResetModel();
        // The reset takes in whatever the log then holds, so a batch still waiting has nothing
        // left to announce.
        publishTimer.stop();
    });
    connect(&log, &QAbstractItemModel::modelReset, this, [this] {
        shown = this->log.rowCount();
        endResetModel();
    });
}

int EventLines::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown;
}

QVariant EventLines::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EventEntry& line = log.entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QDateTime::fromMSecsSinceEpoch(line.timeMs)
                   .toString(QStringLiteral("HH:mm:ss.zzz")) +
               QLatin1String("  ") + line.text;
    case Qt::ForegroundRole:
        return line.alert ? QVariant(alertColour) : QVariant();
    case Qt::FontRole:
        if (line.alert) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        // Other roles are answered by the log itself, at the same row.
        return log.data(log.index(index.row()), role);
    }
}

void EventLines::publish()
{
    publishTimer.stop();
    const int total = log.rowCount();
    if (total <= shown)
        return;
    // The last row is inclusive: with 10 shown and 14 in the log, rows 10 to 13 are announced. The
    // count changes between the begin and end calls, as the model contract asks.
    beginInsertRows(QModelIndex(), shown, total - 1);
    shown = total;
    endInsertRows();
}

// Works out how many of the leaving rows the view knows, and keeps that number for oldestGone().
// With 100 shown, losing rows 0 to 9 gives 10, rows 95 to 104 give 5, and rows from 100 on give 0.
void EventLines::oldestGoing(const QModelIndex& parent, int first, int last)
{
    // Lines not shown yet need no word to the view.
    removing = parent.isValid() || first >= shown ? 0 : std::min(last, shown - 1) - first + 1;
    if (removing > 0)
        beginRemoveRows(QModelIndex(), first, first + removing - 1);
}

// Runs once the log has dropped the rows, so that `shown` and the log's row numbers shift
// together.
void EventLines::oldestGone()
{
    if (removing == 0)
        return;
    shown -= removing;
    removing = 0;
    endRemoveRows();
}

EventFilter::EventFilter(const EventLog& log, QAbstractItemModel& lines, QObject* parent)
    : QSortFilterProxyModel(parent), log(log)
{
    setSourceModel(&lines);
}

void EventFilter::setShowing(Show showing)
{
    if (showing == show)
        return;
    show = showing;
    invalidateFilter();
}

// An alert appears under All and Alerts alone: one whose kind belongs to the Link group is still
// left out of Link.
bool EventFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    // The source's rows are the log's.
    const EventEntry& line = log.entry(sourceRow);
    switch (show) {
    case All:
        return true;
    case Alerts:
        return line.alert;
    case Link:
        return !line.alert && EventLog::groupOf(line.kind) == EventGroup::Link;
    case Nodes:
        return !line.alert && EventLog::groupOf(line.kind) == EventGroup::Nodes;
    }
    return true;
}

// `filter` is built on `shown`, so `shown` has to be declared before it in the class: members are
// initialised in that order.
EventsPanel::EventsPanel(EventLog& log, QWidget* parent)
    : QWidget(parent), log(log), shown(log), filter(log, shown)
{
    lines = new QListView(this);
    lines->setObjectName(QStringLiteral("eventLines"));
    lines->setModel(&filter);
    // One height for all lines: the view need not measure ten thousand of them.
    lines->setUniformItemSizes(true);
    lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    auto* copyAct = new QAction(tr("Copy"), lines);
    copyAct->setObjectName(QStringLiteral("copyEventsAct"));
    copyAct->setShortcut(QKeySequence::Copy);
    // Copy answers its shortcut only while the list has the focus, leaving the same keys to other
    // widgets.
    copyAct->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAct, &QAction::triggered, this, &EventsPanel::copySelection);
    lines->addAction(copyAct);
    lines->setContextMenuPolicy(Qt::ActionsContextMenu);

    clearButton = new QPushButton(tr("Clear"), this);
    clearButton->setObjectName(QStringLiteral("clearEvents"));
    clearButton->setToolTip(tr("Remove all lines from the event log."));
    connect(clearButton, &QPushButton::clicked, this, [this] { this->log.clear(); });

    // The filter in one short row above the lines.
    filterButtons = new QButtonGroup(this);
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(2);
    const struct
    {
        EventFilter::Show show;
        const char* name;
        QString text;
        QString tip;
    } choices[] = {
        {EventFilter::All, "eventFilterAll", tr("All"), tr("Show every line.")},
        {EventFilter::Alerts, "eventFilterAlerts", tr("Alerts"),
         tr("Show the alerts: low voltage, nodes lost and back.")},
        {EventFilter::Link, "eventFilterLink", tr("Link"),
         tr("Show the port, the ping, the dongle plugged in or out, and damaged frames.")},
        {EventFilter::Nodes, "eventFilterNodes", tr("Nodes"),
         tr("Show nodes joining, falling silent and removed.")},
    };
    for (const auto& choice : choices) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(choice.name));
        button->setText(choice.text);
        button->setToolTip(choice.tip);
        button->setCheckable(true);
        button->setChecked(choice.show == EventFilter::All);
        button->setAutoRaise(true);
        // The button's id is its Show value, which the click handler casts back.
        filterButtons->addButton(button, choice.show);
        filterRow->addWidget(button);
    }
    filterRow->addStretch();
    connect(filterButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setShowing(EventFilter::Show(id)); });

    // The button beside the lines rather than under them: the dock's height
    // is for lines.
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(clearButton);
    buttons->addStretch();
    auto* listColumn = new QVBoxLayout;
    listColumn->setSpacing(2);
    listColumn->addLayout(filterRow);
    listColumn->addWidget(lines);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(listColumn);
    layout->addLayout(buttons);

    // A zero timeout fires when control is back in the event loop, so a burst of row changes ends
    // in a single scroll.
    follow.setSingleShot(true);
    follow.setInterval(0);
    connect(&follow, &QTimer::timeout, lines, &QListView::scrollToBottom);
    connect(&filter, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &EventsPanel::rowsAboutToChange);
    connect(&filter, &QAbstractItemModel::rowsInserted, this, &EventsPanel::rowsInserted);
    connect(&filter, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &EventsPanel::rowsAboutToChange);
    connect(&filter, &QAbstractItemModel::rowsRemoved, this, &EventsPanel::rowsRemoved);

    // A resize changes the range under a view left at the bottom; it stays
    // there unless the user scrolled up. A clamp to a shorter range lands at
    // the bottom and counts as being there.
    QScrollBar* bar = lines->verticalScrollBar();
    // Lines added below raise the maximum without moving the value, so `following` stays true
    // until the bar itself moves.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { following = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (following)
            follow.start();
    });
}

void EventsPanel::setShowing(EventFilter::Show show)
{
    // Checking a button from code emits no idClicked, so this does not call itself again.
    if (QAbstractButton* button = filterButtons->button(show))
        button->setChecked(true);
    filter.setShowing(show);
    // Another choice begins at its newest line.
    following = true;
    follow.start();
}

QString EventsPanel::selectedText() const
{
    QModelIndexList selected = lines->selectionModel()->selectedRows();
    // The selection model promises no row order; sorting puts the copied lines in the order shown.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList text;
    text.reserve(selected.size());
    for (const QModelIndex& index : std::as_const(selected))
        text.append(index.data().toString());
    return text.join(u'\n');
}

void EventsPanel::copySelection() const
{
    const QString text = selectedText();
    // With nothing selected, the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// Taken before the change, since the view may move its scroll bar while rows come and go.
void EventsPanel::rowsAboutToChange()
{
    // A follow still pending means the view was at the bottom a moment ago;
    // its scroll bar has not caught up with the lines since.
    wasAtBottom = follow.isActive() || following;
    scrolledTo = lines->verticalScrollBar()->value();
}

void EventsPanel::rowsInserted()
{
    if (wasAtBottom)
        follow.start();
}

// Scrolling is per item, so the bar's value counts lines and can be lowered by the number removed.
// At 50, losing rows 0 to 9 leads to 40; at 4 it stops at 0, as the lines being read are gone.
void EventsPanel::rowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (wasAtBottom) {
        follow.start();
        return;
    }
    // The oldest lines went: the lines the user reads move up by as many, so
    // the view goes with them instead of jumping ahead.
    if (first == 0)
        lines->verticalScrollBar()->setValue(std::max(0, scrolledTo - (last - first + 1)));
}
