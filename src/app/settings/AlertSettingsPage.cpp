/*
 * Edits the alert rules with a check box for each and a voltage box that takes its range from the
 * settings. load() fills the widgets from the stored AlertConfig, config() builds one back from
 * the widgets, and save() stores that. The page shows volts while the rules hold tenths, so each
 * direction converts.
 */
#include "app/settings/AlertSettingsPage.h"

#include "model/Settings.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

AlertSettingsPage::AlertSettingsPage(QWidget* parent) : SettingsPage(parent)
{
    setObjectName(QStringLiteral("AlertSettingsPage"));
    lowVoltage = new QCheckBox(tr("Low supply voltage below"), this);
    lowVoltage->setObjectName(QStringLiteral("alertLowVoltage"));
    threshold = new QDoubleSpinBox(this);
    threshold->setObjectName(QStringLiteral("alertVoltage"));
    threshold->setDecimals(1);
    threshold->setSingleStep(0.1);
    // The stored range is in tenths of a volt.
    const auto key = Settings::Key::AlertVoltageTenths;
    // Finds the limits by trying: up from 1 to the first value allowed, then on to the last one in
    // an unbroken run. If 18 to 36 were allowed, the box would offer 1.8 to 3.6. The first loop
    // relies on some value from 1 up being in range.
    int low = 1;
    while (!Settings::inRange(key, low))
        ++low;
    int high = low;
    while (Settings::inRange(key, high + 1))
        ++high;
    threshold->setRange(low / 10.0, high / 10.0);
    auto* unit = new QLabel(tr("V"), this);
    nodeLost = new QCheckBox(tr("Node lost"), this);
    nodeLost->setObjectName(QStringLiteral("alertNodeLost"));
    nodeBack = new QCheckBox(tr("Node back"), this);
    nodeBack->setObjectName(QStringLiteral("alertNodeBack"));

    auto* voltageRow = new QHBoxLayout;
    voltageRow->addWidget(lowVoltage);
    voltageRow->addWidget(threshold);
    voltageRow->addWidget(unit);
    voltageRow->addStretch();
    auto* page = new QVBoxLayout(this);
    page->addLayout(voltageRow);
    page->addWidget(nodeLost);
    page->addWidget(nodeBack);
    page->addStretch();

    connect(lowVoltage, &QCheckBox::toggled, threshold, &QWidget::setEnabled);
    load();
}

void AlertSettingsPage::load()
{
    const AlertConfig stored = AlertConfig::stored();
    lowVoltage->setChecked(stored.lowVoltage);
    threshold->setValue(stored.thresholdTenths / 10.0);
    // setChecked() emits toggled only on a change, so a box that was and stays unchecked would
    // leave the threshold enabled without this.
    threshold->setEnabled(stored.lowVoltage);
    nodeLost->setChecked(stored.nodeLost);
    nodeBack->setChecked(stored.nodeBack);
}

void AlertSettingsPage::save()
{
    config().store();
}

AlertConfig AlertSettingsPage::config() const
{
    AlertConfig shown;
    shown.lowVoltage = lowVoltage->isChecked();
    // Rounded rather than cut, so the result does not hang on the product being exact: 3.3 gives
    // 33.
    shown.thresholdTenths = int(std::lround(threshold->value() * 10));
    shown.nodeLost = nodeLost->isChecked();
    shown.nodeBack = nodeBack->isChecked();
    return shown;
}
