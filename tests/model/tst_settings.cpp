/*
 * Checks that settings are read and written under fixed key names, and that stored values out of
 * range or of the wrong kind read as the default. The store is approached from two sides: through
 * Settings, and through a plain QSettings opened by name, which shows what is really stored. The
 * TestSettings object lives for one test run, made in init() and destroyed in cleanup().
 */
#include "model/Settings.h"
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
    // Qt Test calls init() and cleanup() around every data row, not once per test function.
    void init() { store = std::make_unique<TestSettings>(); }
    void cleanup() { store.reset(); }

    void defaultsWhenNothingStored();
    void readsWhatEarlierVersionsStored_data();
    void readsWhatEarlierVersionsStored();
    void writesUnderTheSameKeys();
    void nodeTimeoutRange_data();
    void nodeTimeoutRange();
    void badStoredValuesReadAsDefault_data();
    void badStoredValuesReadAsDefault();

private:
    // The store exactly as every earlier version opened it.
    static QSettings earlierStore()
    {
        // Names the store in full, so it does not depend on the application's defaults. QSettings
        // cannot be copied; the returned object is built directly in the caller.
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

// Both stored values differ from the defaults, 20 and true, so a fallback to the default would
// fail the test.
void TestSettingsStore::readsWhatEarlierVersionsStored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Key>("option");

    QTest::newRow("interval") << "NodeTimeout" << QVariant(7) << Key::NodeTimeout;
    QTest::newRow("Fahrenheit") << "TempInCelsius" << QVariant(false) << Key::TempInCelsius;
}

void TestSettingsStore::readsWhatEarlierVersionsStored()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(Key, option);

    // The temporary is destroyed at the end of this statement, so its write is done before
    // Settings reads.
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
    // No groups: the keys must lie at the top level of the store.
    QCOMPARE(earlier.childGroups(), QStringList());
}

// Both ends of the range, 1 and 180, are allowed; their neighbours 0 and 181 are not.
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

// The row with 2147484 holds a number that fits an int, but times 1000 it is 2,147,484,000, above
// the int maximum of 2,147,483,647. It is out of range, so 20 is read.
void TestSettingsStore::badStoredValuesReadAsDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Key>("option");
    QTest::addColumn<QVariant>("read");

    const struct
    {
        const char* key;
        Key option;
    } ranged[] = {{"NodeTimeout", Key::NodeTimeout},
                  {"KeepSessionsDays", Key::KeepSessionsDays},
                  {"AlertVoltageTenths", Key::AlertVoltageTenths}};
    // The limits come from Settings, so the rows follow a changed range. Those for 0 and -1 expect
    // the default, so a key that allows either does not fit this loop.
    for (const auto& r : ranged) {
        const QVariant fallback = Settings::defaultValue(r.option);
        const int low = Settings::lowest(r.option);
        const int high = Settings::highest(r.option);
        // Starts a row with its key; the caller adds the other three columns in order. The return
        // type is spelled out because plain auto would drop the reference.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::addRow("%s %s", r.key, what) << QString::fromLatin1(r.key);
        };
        row("lowest") << QVariant(low) << r.option << QVariant(low);
        row("highest") << QVariant(high) << r.option << QVariant(high);
        row("as text") << QVariant(QString::number(high)) << r.option << QVariant(high);
        row("below") << QVariant(low - 1) << r.option << fallback;
        row("above") << QVariant(high + 1) << r.option << fallback;
        row("0") << QVariant(0) << r.option << fallback;
        row("-1") << QVariant(-1) << r.option << fallback;
        // One more than the largest int.
        row("past int") << QVariant(QStringLiteral("2147483648")) << r.option << fallback;
        row("text") << QVariant(QStringLiteral("abc")) << r.option << fallback;
        row("empty") << QVariant(QString()) << r.option << fallback;
    }
    // Where headless mode's milliseconds used to overflow.
    QTest::newRow("NodeTimeout 2147484")
        << "NodeTimeout" << QVariant(2147484) << Key::NodeTimeout << QVariant(20);
    // The default is true, so reading false shows that the text was understood.
    QTest::newRow("TempInCelsius false as text")
        << "TempInCelsius" << QVariant(QStringLiteral("false")) << Key::TempInCelsius
        << QVariant(false);
    QTest::newRow("TempInCelsius 0") << "TempInCelsius" << QVariant(QStringLiteral("0"))
                                     << Key::TempInCelsius << QVariant(false);
    QTest::newRow("RecordCaptures nonsense") << "RecordCaptures" << QVariant(QStringLiteral("nah"))
                                             << Key::RecordCaptures << QVariant(true);
}

void TestSettingsStore::badStoredValuesReadAsDefault()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(Key, option);
    QFETCH(QVariant, read);

    earlierStore().setValue(key, stored);
    QCOMPARE(Settings::value(option), read);
}

QTEST_MAIN(TestSettingsStore)
#include "tst_settings.moc"
