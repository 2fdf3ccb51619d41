#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

// The MQTT options as a page for the settings dialog: broker, login, topics
// and the files for TLS and the password. The password itself is never shown
// or stored: it comes from the password file or the environment.
class MqttSettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit MqttSettingsPage(QWidget* parent = nullptr);

    // Fills the fields from the stored options.
    void load();
    // Checks the fields; false with the reason shown on the page and kept in
    // problem(), the offending field focused.
    bool validate();
    // Stores the fields if they are valid; false (nothing stored) otherwise.
    bool save();
    QString problem() const { return reason; }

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
