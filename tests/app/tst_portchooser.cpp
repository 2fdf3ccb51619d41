/*
 * Checks how the port combo box fills itself from a list of entries and which entry it then
 * selects. Each data row gives the entries, the expected return value of showPorts() and the
 * expected current index. The test compares both, then reads the items back to see that their text
 * and order came through unchanged.
 */
#include "app/PortChooser.h"

#include <QTest>

class TestPortChooser : public QObject
{
    Q_OBJECT

private slots:
    void showPorts_data();
    void showPorts();
};

void TestPortChooser::showPorts_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("selected");

    const QString dongle0 = QStringLiteral("Quillon Application UART (ttyACM0)");
    const QString dongle1 = QStringLiteral("Quillon Application UART (ttyACM1)");
    const QString other = QStringLiteral("FT232R USB UART (ttyUSB0)");
    const QString bare = QStringLiteral(" (ttyS0)");

    QTest::newRow("dongle after others") << QStringList{bare, other, dongle0} << true << 2;
    QTest::newRow("several dongles: the first")
        << QStringList{other, dongle1, dongle0} << true << 1;
    QTest::newRow("no dongle: the first entry") << QStringList{other, bare} << false << 0;
    // Differs from the dongle's entry in letter case alone, so it must not be found and the first
    // entry is selected.
    QTest::newRow("description compared exactly")
        << QStringList{other, QStringLiteral("quillon application uart (ttyACM0)")} << false << 0;
    QTest::newRow("empty list") << QStringList{} << false << -1;
}

void TestPortChooser::showPorts()
{
    QFETCH(QStringList, ports);
    QFETCH(bool, found);
    QFETCH(int, selected);

    PortChooser combo;
    QCOMPARE(combo.showPorts(ports), found);
    QStringList shown;
    for (int i = 0; i < combo.count(); ++i)
        shown.append(combo.itemText(i));
    QCOMPARE(shown, ports);
    QCOMPARE(combo.currentIndex(), selected);
}

QTEST_MAIN(TestPortChooser)
#include "tst_portchooser.moc"
