#pragma once

#include "link/LinkHealth.h"

#include <QElapsedTimer>
#include <QLabel>

// The link's health in one short line on the status bar, updated every
// second: reports per second and the counts of good and damaged frames,
// unknown commands and dropped bytes.
class LinkHealthLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 1000;

    explicit LinkHealthLabel(const LinkHealth& health, QWidget* parent = nullptr);

    static QString describe(const LinkHealth::Counts& counts, double reportsPerSecond);

    // Shows the counts now, with the rate over the elapsedMs since the last
    // refresh.
    void refresh(qint64 elapsedMs);

private:
    const LinkHealth& health;
    QElapsedTimer sinceRefresh;
    qint64 lastReports = 0;
};
