/*
 * Follows the count signalled by AlertRules: each change rewrites the text and shows the label
 * only above zero, so it stays hidden until a first alert.
 */
#include "app/alerts/AlertCountLabel.h"

#include "model/AlertRules.h"

AlertCountLabel::AlertCountLabel(const AlertRules& rules, QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("alertCount"));
    setToolTip(tr("Alerts raised in this capture; the Events panel lists them."));
    hide();
    connect(&rules, &AlertRules::alertCountChanged, this, [this](int count) {
        setText(describe(count));
        setVisible(count > 0);
    });
}

QString AlertCountLabel::describe(int count)
{
    return count == 1 ? tr("1 alert") : tr("%1 alerts").arg(count);
}
