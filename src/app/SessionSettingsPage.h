#pragma once

#include <QWidget>

class QCheckBox;
class QSpinBox;

// The options of recorded sessions, as a page for the settings dialog: it
// shows the stored values after load() and stores what is shown on save().
class SessionSettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionSettingsPage(QWidget* parent = nullptr);

    void load();
    void save() const;

    QCheckBox* recordBox() const { return record; }
    QSpinBox* keepDaysBox() const { return keepDays; }

private:
    QCheckBox* record = nullptr;
    QSpinBox* keepDays = nullptr;
};
