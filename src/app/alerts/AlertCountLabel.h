#pragma once

#include <QLabel>

class AlertRules;

// The count of alerts raised in this capture, on the status bar; hidden
// while there are none.
class AlertCountLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AlertCountLabel(const AlertRules& rules, QWidget* parent = nullptr);

    static QString describe(int count);
};
