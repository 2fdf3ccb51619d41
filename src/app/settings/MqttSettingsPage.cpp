/*
 * Edits the MQTT options in text fields and checks them before they are stored. load() fills the
 * fields and wipes any old complaint; validate() goes through them and hands the first bad one to
 * refuse(), which shows the reason and keeps it for problem(). save() runs the same checks again,
 * so it stores nothing from a page that fails them, even when called on its own.
 */
#include "app/settings/MqttSettingsPage.h"

#include "link/MqttConfig.h"
#include "model/Settings.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

MqttSettingsPage::MqttSettingsPage(QWidget* parent) : SettingsPage(parent)
{
    brokerUrl = new QLineEdit(this);
    brokerUrl->setObjectName(QStringLiteral("brokerUrl"));
    brokerUrl->setPlaceholderText(
        tr("mqtt://host:1883 or mqtts://host:8883; empty: no publishing"));
    user = new QLineEdit(this);
    user->setObjectName(QStringLiteral("user"));
    topicRoot = new QLineEdit(this);
    topicRoot->setObjectName(QStringLiteral("topicRoot"));
    topicRoot->setPlaceholderText(tr("lumenwick/<port name>"));
    discovery = new QCheckBox(tr("Announce the sensors to Home Assistant"), this);
    discovery->setObjectName(QStringLiteral("discovery"));
    discoveryPrefix = new QLineEdit(this);
    discoveryPrefix->setObjectName(QStringLiteral("discoveryPrefix"));
    caFile = new QLineEdit(this);
    caFile->setObjectName(QStringLiteral("caFile"));
    caFile->setPlaceholderText(tr("empty: the system's certificates"));
    passwordFile = new QLineEdit(this);
    passwordFile->setObjectName(QStringLiteral("passwordFile"));
    passwordFile->setPlaceholderText(tr("empty: %1").arg(QLatin1String(mqttPasswordVariable)));
    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("problem"));
    problemLabel->setWordWrap(true);
    // Only later changes of the box come through here; load() sets the first state itself.
    connect(discovery, &QCheckBox::toggled, discoveryPrefix, &QLineEdit::setEnabled);

    auto* form = new QFormLayout(this);
    form->addRow(tr("Broker:"), brokerUrl);
    form->addRow(tr("User name:"), user);
    form->addRow(tr("Topic root:"), topicRoot);
    form->addRow(discovery);
    form->addRow(tr("Discovery prefix:"), discoveryPrefix);
    form->addRow(tr("CA file:"), caFile);
    form->addRow(tr("Password file:"), passwordFile);
    form->addRow(problemLabel);
    load();
}

void MqttSettingsPage::load()
{
    brokerUrl->setText(Settings::mqttBrokerUrl());
    user->setText(Settings::value(Settings::Key::MqttUser).toString());
    topicRoot->setText(Settings::mqttTopicRoot());
    discovery->setChecked(Settings::value(Settings::Key::MqttDiscovery).toBool());
    discoveryPrefix->setText(Settings::value(Settings::Key::MqttDiscoveryPrefix).toString());
    // Needed when the box keeps its state, since toggled is then not emitted.
    discoveryPrefix->setEnabled(discovery->isChecked());
    caFile->setText(Settings::value(Settings::Key::MqttCaFile).toString());
    passwordFile->setText(Settings::value(Settings::Key::MqttPasswordFile).toString());
    reason.clear();
    problemLabel->clear();
}

// The result is false in every case, so that validate() can show the reason and leave in one
// statement.
bool MqttSettingsPage::refuse(QLineEdit* field, const QString& why)
{
    reason = why;
    problemLabel->setText(why);
    field->setFocus(Qt::OtherFocusReason);
    return false;
}

// Checks in the order of the form and stops at the first failure, so one reason is shown at a
// time. An empty broker, topic root or CA file passes.
bool MqttSettingsPage::validate()
{
    QString why;
    const QString url = brokerUrl->text().trimmed();
    MqttBroker broker;
    if (!url.isEmpty() && !parseBrokerUrl(url, broker, why))
        return refuse(brokerUrl, why);
    const QString root = topicRoot->text().trimmed();
    if (!root.isEmpty() && !validateTopicRoot(root, why))
        return refuse(topicRoot, why);
    // Checked only while discovery is on, and then an empty prefix goes to the check too. The
    // reason gets a lead-in because the same check serves the topic root, and its text alone would
    // not tell the two fields apart.
    if (discovery->isChecked() && !validateTopicRoot(discoveryPrefix->text().trimmed(), why))
        return refuse(discoveryPrefix, tr("Discovery prefix: %1").arg(why));
    // Only looks whether the file can be read; its contents are not examined here.
    const QString ca = caFile->text().trimmed();
    if (!ca.isEmpty() && !QFileInfo(ca).isReadable())
        return refuse(caFile, tr("Cannot read the CA file %1").arg(ca));
    // The file is read to check its mode; what it holds stays here.
    QByteArray password;
    // Called for an empty path too, so loadMqttPassword() also judges the case where no file is
    // named.
    if (!loadMqttPassword(passwordFile->text().trimmed(), password, why))
        return refuse(passwordFile, why);
    // Drops what an earlier refusal left on the page.
    reason.clear();
    problemLabel->clear();
    return true;
}

void MqttSettingsPage::save()
{
    if (!validate())
        return;
    Settings::setValue(Settings::Key::MqttBrokerUrl, brokerUrl->text().trimmed());
    Settings::setValue(Settings::Key::MqttUser, user->text().trimmed());
    Settings::setValue(Settings::Key::MqttTopicRoot, topicRoot->text().trimmed());
    Settings::setValue(Settings::Key::MqttDiscovery, discovery->isChecked());
    Settings::setValue(Settings::Key::MqttDiscoveryPrefix, discoveryPrefix->text().trimmed());
    Settings::setValue(Settings::Key::MqttCaFile, caFile->text().trimmed());
    Settings::setValue(Settings::Key::MqttPasswordFile, passwordFile->text().trimmed());
}
