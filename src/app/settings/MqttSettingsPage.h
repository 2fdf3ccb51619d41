#pragma once

#include "app/settings/SettingsPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// The MQTT options as a page for the settings dialog: broker, login, topics
// and the files for TLS and the password. The password itself is never shown
// or stored: it comes from the password file or the environment.
class MqttSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    explicit MqttSettingsPage(QWidget* parent = nullptr);

    QString title() const override { return tr("MQTT"); }
    // Fills the fields from the stored options.
    void load() override;
    // Checks the fields; false with the reason shown on the page and kept in
    // problem(), the offending field focused.
    bool validate();
    QString problem() override { return validate() ? QString() : reason; }
    // Stores the fields if they are valid; nothing otherwise.
    void save() override;

private:
    bool refuse(QLineEdit* field, const QString& why);

    QLineEdit* brokerUrl = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* topicRoot = nullptr;
    QCheckBox* discovery = nullptr;
    QLineEdit* discoveryPrefix = nullptr;
    QLineEdit* caFile = nullptr;
    QLineEdit* passwordFile = nullptr;
    QLabel* problemLabel = nullptr;
    QString reason;
};
