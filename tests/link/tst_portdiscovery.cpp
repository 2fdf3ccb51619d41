// umockdev pulls in GLib, whose headers use names that Qt defines as macros.
#include <umockdev.h>

#include "link/ComPort.h"

#include <QTest>

class TestPortDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entriesInNaturalOrder();

private:
    // A tty under a USB parent, as the kernel shows a USB serial adapter.
    void addTty(const char* name, const char* model);

    // Lives from init() to cleanup(), so the devices of one test are gone before the next begins.
    UMockdevTestbed* testbed = nullptr;
    int parents = 0;
};

void TestPortDiscovery::init()
{
    testbed = umockdev_testbed_new();
    QVERIFY(testbed);
}

void TestPortDiscovery::cleanup()
{
    g_object_unref(testbed);
    testbed = nullptr;
}

void TestPortDiscovery::addTty(const char* name, const char* model)
{
    // Counting up before use gives each tty a USB parent of its own: usb1, usb2 and so on.
    const QByteArray usbName = "usb" + QByteArray::number(++parents);
    gchar* usb = umockdev_testbed_add_device(testbed, "usb", usbName.constData(), nullptr, nullptr,
                                             "DEVTYPE", "usb_device", nullptr);
    QVERIFY(usb);
    const QByteArray devName = QByteArray("/dev/") + name;
    // The property list ends at the first null pointer, so a tty without a model takes a call of
    // its own that leaves out ID_MODEL.
    gchar* tty = model
                     ? umockdev_testbed_add_device(testbed, "tty", name, usb, nullptr, "DEVNAME",
                                                   devName.constData(), "ID_MODEL", model, nullptr)
                     : umockdev_testbed_add_device(testbed, "tty", name, usb, nullptr, "DEVNAME",
                                                   devName.constData(), nullptr);
    QVERIFY(tty);
    // Both paths belong to the caller. The USB one is needed as the parent until the tty has been
    // added.
    g_free(tty);
    g_free(usb);
}

void TestPortDiscovery::entriesInNaturalOrder()
{
    // The order of adding differs from the expected one, and plain text order would put ttyACM10
    // before ttyACM2.
    addTty("ttyUSB0", nullptr);
    addTty("ttyACM10", "Quillon_Application_UART");
    addTty("ttyACM2", "Other_Modem");

    // An entry already in the list must stay in front, outside the sorting.
    QStringList ports{QStringLiteral("kept")};
    QCOMPARE(ComPort::enumeratePorts(ports), 1);
    const QStringList expected{
        QStringLiteral("kept"),
        QStringLiteral("Other Modem (ttyACM2)"),
        QStringLiteral("Quillon Application UART (ttyACM10)"),
        QStringLiteral(" (ttyUSB0)"),
    };
    QCOMPARE(ports, expected);
}

QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "tst_portdiscovery.moc"
