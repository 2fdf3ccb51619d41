#include "ComPortCombo.h"
#include "PortEntry.h"

#include <QTest>

class TestPortEntry : public QObject
{
    Q_OBJECT

private slots:
    void portNameFromEntry_data();
    void portNameFromEntry();
    void naturalOrder_data();
    void naturalOrder();
    void showPorts_data();
    void showPorts();
};

void TestPortEntry::portNameFromEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::newRow("dongle") << "Quillon Application UART (ttyACM0)"
                            << "ttyACM0";
    QTest::newRow("built entry, no description") << portEntry(QString(), "ttyS0") << "ttyS0";
    QTest::newRow("parentheses in the description") << "USB (FTDI) Serial (ttyUSB1)"
                                                    << "ttyUSB1";
    QTest::newRow("no parentheses") << "ttyACM0"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("never closed") << "Adapter (ttyUSB0"
                                  << "";
    QTest::newRow("never opened") << "Adapter ttyUSB0)"
                                  << "";
}

void TestPortEntry::portNameFromEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QCOMPARE(::portNameFromEntry(entry), name);
}

void TestPortEntry::naturalOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    QTest::newRow("2 before 10") << "ttyACM2"
                                 << "ttyACM10" << true;
    QTest::newRow("10 after 2") << "ttyACM10"
                                << "ttyACM2" << false;
    QTest::newRow("prefix decides first") << "ttyACM10"
                                          << "ttyUSB0" << true;
    QTest::newRow("equal") << "ttyS1"
                           << "ttyS1" << false;
    QTest::newRow("shorter first") << "ttyS"
                                   << "ttyS0" << true;
    QTest::newRow("leading zeros by value") << "ttyS007"
                                            << "ttyS10" << true;
}

void TestPortEntry::naturalOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(naturalLess(a, b), less);
}

void TestPortEntry::showPorts_data()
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
    QTest::newRow("description compared exactly")
        << QStringList{other, QStringLiteral("quillon application uart (ttyACM0)")} << false << 0;
    QTest::newRow("empty list") << QStringList{} << false << -1;
}

void TestPortEntry::showPorts()
{
    QFETCH(QStringList, ports);
    QFETCH(bool, found);
    QFETCH(int, selected);

    ComPortCombo combo;
    QCOMPARE(combo.showPorts(ports), found);
    QStringList shown;
    for (int i = 0; i < combo.count(); ++i)
        shown.append(combo.itemText(i));
    QCOMPARE(shown, ports);
    QCOMPARE(combo.currentIndex(), selected);
}

QTEST_MAIN(TestPortEntry)
#include "tst_portentry.moc"
