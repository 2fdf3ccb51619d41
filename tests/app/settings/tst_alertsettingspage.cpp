/*
 * Works the alert settings page through its own widgets and compares the result with what
 * AlertConfig::stored() reads back. Every test function, and every data row, runs between init()
 * and cleanup(), so it starts on a new TestSettings and can count on the defaults. Data goes from
 * widget to save() to the store, and from there into a second page.
 */
#include "app/settings/AlertSettingsPage.h"
#include "model/Settings.h"
#include "support/TestSettings.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QTest>
#include <memory>

class TestAlertSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void init() { store = std::make_unique<TestSettings>(); }
    void cleanup() { store.reset(); }

    void showsTheDefaults();
    void savesWhatIsShown_data();
    void savesWhatIsShown();
    void thresholdOnlyWithItsRule();

private:
    std::unique_ptr<TestSettings> store;
};

void TestAlertSettingsPage::showsTheDefaults()
{
    AlertSettingsPage page;
    QVERIFY(page.lowVoltageBox()->isChecked());
    QCOMPARE(page.lowVoltageBox()->text(), QStringLiteral("Low supply voltage below"));
    // QCOMPARE compares doubles with a small tolerance, so a value worked out as 24 / 10.0 still
    // matches.
    QCOMPARE(page.thresholdBox()->value(), 2.4);
    QCOMPARE(page.thresholdBox()->singleStep(), 0.1);
    QCOMPARE(page.thresholdBox()->decimals(), 1);
    QVERIFY(page.nodeLostBox()->isChecked());
    QCOMPARE(page.nodeLostBox()->text(), QStringLiteral("Node lost"));
    QVERIFY(page.nodeBackBox()->isChecked());
    QCOMPARE(page.nodeBackBox()->text(), QStringLiteral("Node back"));
    QVERIFY(page.config() == AlertConfig{});
}

void TestAlertSettingsPage::savesWhatIsShown_data()
{
    QTest::addColumn<bool>("low");
    QTest::addColumn<int>("steps"); // of the spin box, from 2.4 V
    QTest::addColumn<bool>("lost");
    QTest::addColumn<bool>("back");
    QTest::addColumn<int>("tenths");

    // Tenths are 24 plus the steps: three steps up from 2.4 give 2.7, hence 27.
    QTest::newRow("higher threshold") << true << 3 << true << true << 27;
    QTest::newRow("lower threshold") << true << -5 << true << true << 19;
    QTest::newRow("all off") << false << 0 << false << false << 24;
    // The threshold is saved even while its rule is off: one step from 2.4 gives 25.
    QTest::newRow("only back") << false << 1 << false << true << 25;
}

void TestAlertSettingsPage::savesWhatIsShown()
{
    QFETCH(bool, low);
    QFETCH(int, steps);
    QFETCH(bool, lost);
    QFETCH(bool, back);
    QFETCH(int, tenths);

    {
        // The page is gone before the settings are read, so the values below can only come from
        // the store.
        AlertSettingsPage page;
        page.lowVoltageBox()->setChecked(low);
        page.thresholdBox()->stepBy(steps);
        page.nodeLostBox()->setChecked(lost);
        page.nodeBackBox()->setChecked(back);
        page.save();
    }
    const AlertConfig stored = AlertConfig::stored();
    QCOMPARE(stored.lowVoltage, low);
    // Stepped in tenths, stored as whole tenths: no 2.6999 creeping in.
    QCOMPARE(stored.thresholdTenths, tenths);
    QCOMPARE(stored.nodeLost, lost);
    QCOMPARE(stored.nodeBack, back);

    // A page opened later shows what was stored.
    AlertSettingsPage later;
    QVERIFY(later.config() == stored);
}

void TestAlertSettingsPage::thresholdOnlyWithItsRule()
{
    AlertSettingsPage page;
    page.lowVoltageBox()->setChecked(false);
    QVERIFY(!page.thresholdBox()->isEnabled());
    page.lowVoltageBox()->setChecked(true);
    QVERIFY(page.thresholdBox()->isEnabled());

    // Stored off, it loads disabled.
    Settings::setValue(Settings::Key::AlertLowVoltage, false);
    page.load();
    QVERIFY(!page.thresholdBox()->isEnabled());
}

QTEST_MAIN(TestAlertSettingsPage)
#include "tst_alertsettingspage.moc"
