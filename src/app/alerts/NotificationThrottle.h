#pragma once

#include "model/AlertRules.h"

#include <QList>
#include <QSet>
#include <QString>
#include <utility>

// A desktop notification as it is to be shown.
struct Notification
{
    QString title;
    QString body;
};

struct NotificationTiming
{
    // How long an alert waits for others of the same burst.
    qint64 gatherMs = 1000;
    // Least time between two summaries; singles are counted over it too.
    qint64 summaryGapMs = 10000;
    int singlesPerGap = 3;
};

// Decides which alerts reach the desktop, and when: an episode's first alert
// only, once per node; alerts are gathered for a moment, and when more come
// than a few singles allow they go out together as one summary ("12 nodes
// lost"), at most one summary per gap. The time is handed in, so that a test
// can play a burst without waiting for it.
class NotificationThrottle
{
public:
    explicit NotificationThrottle(NotificationTiming timing = {}) : timing(timing) {}

    void offer(const Alert& alert, qint64 nowMs);
    // When take() will have something to give; -1 while nothing waits.
    qint64 dueMs() const { return held.isEmpty() ? -1 : due; }
    // The notifications due by now.
    QList<Notification> take(qint64 nowMs);
    // A new capture: every episode may be told again.
    void reset();

private:
    static QString title(AlertKind kind);
    Notification summary() const;

    NotificationTiming timing;
    QList<Alert> held;
    qint64 due = -1;
    // Nodes whose episode of this kind was told and has not ended.
    QSet<std::pair<int, int>> told;
    QList<qint64> singlesSent;
    qint64 lastSummaryMs = -1;
};
