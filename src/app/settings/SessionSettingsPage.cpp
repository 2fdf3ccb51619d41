/*
 * Edits whether captures are recorded and for how many days sessions are kept, copying both values
 * from the settings in load() and back in save().
 */
#include "app/settings/SessionSettingsPage.h"

#include "model/Settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSpinBox>

SessionSettingsPage::SessionSettingsPage(QWidget* parent) : SettingsPage(parent)
{
    record = new QCheckBox(tr("Record captures"), this);
    record->setObjectName(QStringLiteral("recordCaptures"));
    keepDays = new QSpinBox(this);
    keepDays->setObjectName(QStringLiteral("keepSessionsDays"));
    // The box cannot hold a value outside these limits, which is why save() stores it unchecked
    // and the page reports no problem().
    keepDays->setRange(Settings::lowest(Settings::Key::KeepSessionsDays),
                       Settings::highest(Settings::Key::KeepSessionsDays));

    auto* form = new QFormLayout(this);
    form->addRow(record);
    form->addRow(tr("Keep sessions for N days"), keepDays);
    load();
}

void SessionSettingsPage::load()
{
    record->setChecked(Settings::recordCaptures());
    keepDays->setValue(Settings::keepSessionsDays());
}

void SessionSettingsPage::save()
{
    Settings::setValue(Settings::Key::RecordCaptures, record->isChecked());
    Settings::setValue(Settings::Key::KeepSessionsDays, keepDays->value());
}
