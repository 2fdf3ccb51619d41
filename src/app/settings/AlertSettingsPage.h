#pragma once

#include "model/AlertRules.h"

#include "app/settings/SettingsPage.h"

class QCheckBox;
class QDoubleSpinBox;

// The alert rules as a page of the settings: low supply voltage with its
// threshold, node lost, node back. Shows the stored rules on load() and
// stores what is shown on save().
class AlertSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    explicit AlertSettingsPage(QWidget* parent = nullptr);

    QString title() const override { return tr("Alerts"); }
    void load() override;
    void save() override;
    // The rules as the page shows them.
    AlertConfig config() const;

    QCheckBox* lowVoltageBox() const { return lowVoltage; }
    QDoubleSpinBox* thresholdBox() const { return threshold; }
    QCheckBox* nodeLostBox() const { return nodeLost; }
    QCheckBox* nodeBackBox() const { return nodeBack; }

private:
    QCheckBox* lowVoltage = nullptr;
    QDoubleSpinBox* threshold = nullptr;
    QCheckBox* nodeLost = nullptr;
    QCheckBox* nodeBack = nullptr;
};
