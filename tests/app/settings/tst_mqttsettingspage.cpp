/*
 * Checks that the MQTT settings page loads stored values, refuses bad ones with a reason, and
 * keeps the password out of the settings. Fields are found by object name, filled, and then put
 * through validate() and save(). The last test follows accepted values on into
 * MqttPublisher::fromSettings(), and then searches the files of the settings' directory for the
 * password. Each row gets a new TestSettings, whose directory also holds the password file.
 */
#include "app/settings/MqttSettingsPage.h"
#include "app/share/MqttPublisher.h"
#include "model/Settings.h"
#include "support/TestSettings.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <sys/stat.h>

using Key = Settings::Key;

class TestMqttSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void init() { store = std::make_unique<TestSettings>(); }
    void cleanup()
    {
        store.reset();
        // The environment belongs to the whole process and does not go away with the store, so a
        // password left there would reach the next test.
        qunsetenv(mqttPasswordVariable);
    }

    void loadsWhatIsStored();
    void refusesWithTheReason_data();
    void refusesWithTheReason();
    void savesWithoutThePassword();

private:
    // The name is the widget's object name. findChild() gives null for an unknown one and callers
    // use the result at once, so the names must match those the page sets.
    QLineEdit* field(MqttSettingsPage& page, const char* name)
    {
        return page.findChild<QLineEdit*>(QLatin1String(name));
    }
    // A password file of this mode in the settings' directory.
    QString passwordFile(int mode)
    {
        // The path is the same on each call within a test, so a second call rewrites the file and
        // gives it the new mode.
        const QString path = store->path() + QStringLiteral("/mqtt-password");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // The line end belongs to the file only: the password expected from it further down has
        // none.
        file.write("from-the-file\n");
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
        return path;
    }

    std::unique_ptr<TestSettings> store;
};

void TestMqttSettingsPage::loadsWhatIsStored()
{
    // Stored before the page is built, because the test never calls load() itself.
    Settings::setValue(Key::MqttBrokerUrl, QStringLiteral("mqtts://broker.lan"));
    Settings::setValue(Key::MqttTopicRoot, QStringLiteral("lab/rig"));
    MqttSettingsPage page;
    QCOMPARE(field(page, "brokerUrl")->text(), QStringLiteral("mqtts://broker.lan"));
    QCOMPARE(field(page, "topicRoot")->text(), QStringLiteral("lab/rig"));
    // Discovery is on by default, under Home Assistant's own prefix.
    QVERIFY(page.findChild<QCheckBox*>(QStringLiteral("discovery"))->isChecked());
    QCOMPARE(field(page, "discoveryPrefix")->text(), QStringLiteral("homeassistant"));
}

void TestMqttSettingsPage::refusesWithTheReason_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("value");
    // Only a fragment of the message, so its wording can change around it.
    QTest::addColumn<QString>("reasonHas");

    QTest::newRow("root with +") << "topicRoot"
                                 << "lab/+/rig"
                                 << "wildcards";
    QTest::newRow("root with #") << "topicRoot"
                                 << "lab/#"
                                 << "wildcards";
    QTest::newRow("root with an empty level") << "topicRoot"
                                              << "lab//rig"
                                              << "empty level";
    QTest::newRow("root with a leading slash") << "topicRoot"
                                               << "/lab"
                                               << "slash";
    QTest::newRow("root with a trailing slash") << "topicRoot"
                                                << "lab/"
                                                << "slash";
    // The escape is a tab followed by "rig", so a control character sits inside a level.
    QTest::newRow("root with a tab") << "topicRoot"
                                     << "lab\trig"
                                     << "printable";
    QTest::newRow("prefix with #") << "discoveryPrefix"
                                   << "ha/#"
                                   << "Discovery prefix";
    QTest::newRow("http broker") << "brokerUrl"
                                 << "http://broker.lan"
                                 << "mqtt://";
    // The row relies on this path not existing on the machine that runs the test.
    QTest::newRow("missing CA file") << "caFile"
                                     << "/nonexistent/ca.pem"
                                     << "CA file";
}

void TestMqttSettingsPage::refusesWithTheReason()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, value);
    QFETCH(QString, reasonHas);

    MqttSettingsPage page;
    // A good broker comes first, so that the other rows are refused for their own field. The
    // broker row overwrites it with its bad URL.
    field(page, "brokerUrl")->setText(QStringLiteral("mqtt://broker.lan"));
    field(page, qPrintable(fieldName))->setText(value);
    QVERIFY(!page.validate());
    // Called in spite of the failed validate(): save() itself must hold back the values, not count
    // on its caller to ask first.
    page.save();
    QVERIFY2(page.problem().contains(reasonHas), qPrintable(page.problem()));
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("problem"))->text(), page.problem());
    // Nothing of it is stored.
    QCOMPARE(Settings::mqttBrokerUrl(), QString());
}

void TestMqttSettingsPage::savesWithoutThePassword()
{
    MqttSettingsPage page;
    field(page, "brokerUrl")->setText(QStringLiteral("mqtt://broker.lan:1884"));
    field(page, "user")->setText(QStringLiteral("wick"));
    // Mode 0644 lets group and others read the file, which is reason enough to refuse it.
    field(page, "passwordFile")->setText(passwordFile(0644));
    QVERIFY(!page.validate());
    page.save();
    QVERIFY2(page.problem().contains(QStringLiteral("must be 0600")), qPrintable(page.problem()));

    // The path, and so the field's text, is the same as before; only the file's mode differs. The
    // page has to look at the file again and not keep its earlier verdict.
    field(page, "passwordFile")->setText(passwordFile(0600));
    QVERIFY2(page.validate(), qPrintable(page.problem()));
    page.save();
    QCOMPARE(Settings::mqttBrokerUrl(), QStringLiteral("mqtt://broker.lan:1884"));

    // What the publisher makes of it: the port's root, the file's password.
    MqttPublisher::Options options;
    MqttClient::Options clientOptions;
    QString reason;
    QVERIFY2(
        MqttPublisher::fromSettings(QStringLiteral("/dev/ttyACM0"), options, clientOptions, reason),
        qPrintable(reason));
    // No topic root was entered, so the default one is used, followed by the last part of the
    // port's path: /dev/ttyACM0 gives ttyACM0.
    QCOMPARE(options.topicRoot, QStringLiteral("lumenwick/ttyACM0"));
    QCOMPARE(clientOptions.broker.port, quint16(1884));
    QCOMPARE(clientOptions.user, QStringLiteral("wick"));
    QCOMPARE(clientOptions.password, QByteArray("from-the-file"));
    // The expiry follows the node timeout from the general settings; it is not a value of this
    // page.
    QCOMPARE(options.expireAfterSeconds, Settings::nodeTimeout());

    // The password is nowhere in the stored settings.
    QDirIterator files(store->path(), QDir::Files, QDirIterator::Subdirectories);
    int stores = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        // The password file lies in the directory being searched and holds the password by design,
        // so it is left out.
        if (path.endsWith(QStringLiteral("mqtt-password")))
            continue;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Counts the files that hold the broker's name, as proof that the search reads the real
        // settings.
        stores += text.contains("broker.lan") ? 1 : 0;
        QVERIFY2(!text.contains("from-the-file"), qPrintable(path));
    }
    // Without this, the search would also pass if it found no settings file at all, or one whose
    // text it could not read.
    QCOMPARE(stores, 1);
}

QTEST_MAIN(TestMqttSettingsPage)
#include "tst_mqttsettingspage.moc"
