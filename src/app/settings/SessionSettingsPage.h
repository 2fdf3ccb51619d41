#pragma once

#include "app/settings/SettingsPage.h"

class QCheckBox;
class QSpinBox;

// The options of recorded sessions, as a page for the settings dialog: it
// shows the stored values after load() and stores what is shown on save().
class SessionSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    explicit SessionSettingsPage(QWidget* parent = nullptr);

    QString title() const override { return tr("Sessions"); }
    void load() override;
    void save() override;

    QCheckBox* recordBox() const { return record; }
    QSpinBox* keepDaysBox() const { return keepDays; }

private:
    QCheckBox* record = nullptr;
    QSpinBox* keepDays = nullptr;
};
