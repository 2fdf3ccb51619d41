#include "Settings.h"
#include "support/TestSettings.h"

#include <QSettings>
#include <QTest>
#include <memory>

using Key = Settings::Key;
Q_DECLARE_METATYPE(Key)

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void init() { store = std::make_unique<TestSettings>(); }
    void cleanup() { store.reset(); }

    void defaultsWhenNothingStored();
    void readsWhatEarlierVersionsStored_data();
    void readsWhatEarlierVersionsStored();
    void writesUnderTheSameKeys();
    void nodeTimeoutRange_data();
    void nodeTimeoutRange();

private:
    // The store exactly as every earlier version opened it.
    static QSettings earlierStore()
    {
        return QSettings(QStringLiteral("Vantrel"), QStringLiteral("Lumenwik Sensor Monitor"));
    }

    std::unique_ptr<TestSettings> store;
};

void TestSettingsStore::defaultsWhenNothingStored()
{
    QCOMPARE(Settings::nodeTimeout(), 20);
    QCOMPARE(Settings::tempInCelsius(), true);
    QCOMPARE(Settings::arrangeTree(), true);
    QCOMPARE(Settings::recordCaptures(), true);
    QCOMPARE(Settings::keepSessionsDays(), 30);
}

void TestSettingsStore::readsWhatEarlierVersionsStored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Key>("option");

    QTest::newRow("interval") << "NodeTimeout" << QVariant(7) << Key::NodeTimeout;
    QTest::newRow("interval out of range, used as it is")
        << "NodeTimeout" << QVariant(500) << Key::NodeTimeout;
    QTest::newRow("Fahrenheit") << "TempInCelsius" << QVariant(false) << Key::TempInCelsius;
}

void TestSettingsStore::readsWhatEarlierVersionsStored()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(Key, option);

    earlierStore().setValue(key, stored);
    QCOMPARE(Settings::value(option), stored);
}

void TestSettingsStore::writesUnderTheSameKeys()
{
    Settings::setValue(Key::NodeTimeout, 42);
    Settings::setValue(Key::TempInCelsius, false);
    QSettings earlier = earlierStore();
    QCOMPARE(earlier.value(QStringLiteral("NodeTimeout")).toInt(), 42);
    QCOMPARE(earlier.value(QStringLiteral("TempInCelsius")).toBool(), false);
    QCOMPARE(earlier.childGroups(), QStringList());
}

void TestSettingsStore::nodeTimeoutRange_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("180") << 180 << true;
    QTest::newRow("181") << 181 << false;
    QTest::newRow("-5") << -5 << false;
}

void TestSettingsStore::nodeTimeoutRange()
{
    QFETCH(int, seconds);
    QFETCH(bool, allowed);
    QCOMPARE(Settings::inRange(Key::NodeTimeout, seconds), allowed);
}

QTEST_MAIN(TestSettingsStore)
#include "tst_settings.moc"
