/*
 * Checks the two text helpers behind the port list: taking the port name back out of an entry such
 * as "Adapter (ttyS0)", and ordering names so that numbers compare by value. Each helper has a
 * table of rows and a test function that runs once for each row. An entry without a closed pair of
 * parentheses at its end gives an empty name.
 */
#include "link/PortEntry.h"

#include <QTest>

class TestPortEntry : public QObject
{
    Q_OBJECT

private slots:
    void portNameFromEntry_data();
    void portNameFromEntry();
    void naturalOrder_data();
    void naturalOrder();
};

void TestPortEntry::portNameFromEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::newRow("dongle") << "Quillon Application UART (ttyACM0)"
                            << "ttyACM0";
    QTest::newRow("built entry, no description") << portEntry(QString(), "ttyS0") << "ttyS0";
    // The last pair of parentheses holds the name, so "(FTDI)" must not be taken for it.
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
    // The leading :: is needed: inside the class the plain name means this test function.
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
    // Sorting needs a strict order, so a name is never less than itself.
    QTest::newRow("equal") << "ttyS1"
                           << "ttyS1" << false;
    QTest::newRow("shorter first") << "ttyS"
                                   << "ttyS0" << true;
    // 007 counts as 7 and goes before 10, although it has more digits.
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

QTEST_MAIN(TestPortEntry)
#include "tst_portentry.moc"
