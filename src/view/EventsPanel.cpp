#include "EventsPanel.h"

#include "EventLog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

const QColor EventLines::alertColour = QColor(0xB0, 0x1C, 0x1C);

EventLines::EventLines(QObject* parent) : QIdentityProxyModel(parent) {}

QVariant EventLines::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::DisplayRole: {
        const qint64 timeMs = QIdentityProxyModel::data(index, EventLog::TimeRole).toLongLong();
        return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("HH:mm:ss.zzz")) +
               QLatin1String("  ") + QIdentityProxyModel::data(index, Qt::DisplayRole).toString();
    }
    case Qt::ForegroundRole:
        if (QIdentityProxyModel::data(index, EventLog::AlertRole).toBool())
            return alertColour;
        return {};
    case Qt::FontRole:
        if (QIdentityProxyModel::data(index, EventLog::AlertRole).toBool()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

EventsPanel::EventsPanel(EventLog& log, QWidget* parent) : QWidget(parent), log(log)
{
    shown.setSourceModel(&log);

    lines = new QListView(this);
    lines->setObjectName(QStringLiteral("eventLines"));
    lines->setModel(&shown);
    // One height for all lines: the view need not measure ten thousand of them.
    lines->setUniformItemSizes(true);
    lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    auto* copyAct = new QAction(tr("Copy"), lines);
    copyAct->setObjectName(QStringLiteral("copyEventsAct"));
    copyAct->setShortcut(QKeySequence::Copy);
    copyAct->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAct, &QAction::triggered, this, &EventsPanel::copySelection);
    lines->addAction(copyAct);
    lines->setContextMenuPolicy(Qt::ActionsContextMenu);

    clearButton = new QPushButton(tr("Clear"), this);
    clearButton->setObjectName(QStringLiteral("clearEvents"));
    clearButton->setToolTip(tr("Remove all lines from the event log."));
    connect(clearButton, &QPushButton::clicked, this, [this] { this->log.clear(); });

    // The button beside the lines rather than under them: the dock's height
    // is for lines.
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(clearButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(lines);
    layout->addLayout(buttons);

    follow.setSingleShot(true);
    follow.setInterval(0);
    connect(&follow, &QTimer::timeout, lines, &QListView::scrollToBottom);
    connect(&shown, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &EventsPanel::rowsAboutToChange);
    connect(&shown, &QAbstractItemModel::rowsInserted, this, &EventsPanel::rowsInserted);
    connect(&shown, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &EventsPanel::rowsAboutToChange);
    connect(&shown, &QAbstractItemModel::rowsRemoved, this, &EventsPanel::rowsRemoved);
}

QString EventsPanel::selectedText() const
{
    QModelIndexList selected = lines->selectionModel()->selectedRows();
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
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool EventsPanel::isAtBottom() const
{
    const QScrollBar* bar = lines->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void EventsPanel::rowsAboutToChange()
{
    // A follow still pending means the view was at the bottom a moment ago;
    // its scroll bar has not caught up with the lines since.
    wasAtBottom = follow.isActive() || isAtBottom();
    scrolledTo = lines->verticalScrollBar()->value();
}

void EventsPanel::rowsInserted()
{
    if (wasAtBottom)
        follow.start();
}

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
