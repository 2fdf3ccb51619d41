// Stands in for the monitor inside the virtual dongle's mocked machine: finds
// the dongle among the serial ports by its description, opens it, pings it and
// counts what comes back. Polls the port list, and looks at once when a tty is
// announced, so it follows a replug; reports the tty uevents that a udev
// listener gets. Prints one line per event
// and a summary, then ends after the given seconds.

#include "DongleWire.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <libudev.h>
#include <sys/ioctl.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;

    QSerialPort port;
    DongleWire::FrameSplitter splitter;
    QSet<int> addresses;
    int pings = 0;
    int reports = 0;
    const auto say = [](const QString& text) {
        std::printf("probe: %s\n", qPrintable(text));
        std::fflush(stdout);
    };

    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        for (const QByteArray& frame : splitter.feed(port.readAll())) {
            const quint16 command = DongleWire::FrameSplitter::command(frame);
            if (command == DongleWire::pingResponseCommand) {
                ++pings;
                say(QStringLiteral("ping response on %1").arg(port.portName()));
            } else if (command == DongleWire::dataIndicationCommand) {
                ++reports;
                addresses.insert(quint8(frame[3]) | quint8(frame[4]) << 8);
            }
        }
    });
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError && port.isOpen()) {
            say(QStringLiteral("lost %1").arg(port.portName()));
            port.close();
        }
    });

    const auto lookForDongle = [&] {
        bool present = false;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            if (info.description() != QLatin1String("Quillon Application UART"))
                continue;
            present = present || info.portName() == port.portName();
            if (port.isOpen())
                continue;
            port.setPort(info);
            port.setBaudRate(9600);
            if (!port.open(QIODevice::ReadWrite)) {
                say(QStringLiteral("cannot open %1: %2").arg(info.portName(), port.errorString()));
                continue;
            }
            present = true;
            // A real tty takes exclusive mode; the mocked one must as well.
            int exclusive = 0;
            const bool taken = ::ioctl(int(port.handle()), TIOCEXCL) == 0 &&
                               ::ioctl(int(port.handle()), TIOCGEXCL, &exclusive) == 0 && exclusive;
            say(QStringLiteral("opened %1 (%2, %3, %4)")
                    .arg(info.portName(), info.description(), info.manufacturer(),
                         taken ? QStringLiteral("exclusive") : QStringLiteral("not exclusive")));
            port.write(DongleWire::pingRequest());
        }
        if (port.isOpen() && !present) {
            say(QStringLiteral("%1 is gone").arg(port.portName()));
            port.close();
        }
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, lookForDongle);
    poll.start(300);

    udev* context = udev_new();
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr);
    udev_monitor_enable_receiving(monitor);
    QSocketNotifier uevents(udev_monitor_get_fd(monitor), QSocketNotifier::Read);
    QObject::connect(&uevents, &QSocketNotifier::activated, [&] {
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            const QString action = QString::fromUtf8(udev_device_get_action(device));
            say(QStringLiteral("uevent %1 %2")
                    .arg(action, QString::fromUtf8(udev_device_get_sysname(device))));
            udev_device_unref(device);
            // As the monitor does: open the moment the port is announced.
            if (action == QLatin1String("add"))
                lookForDongle();
        }
    });

    QTimer::singleShot(seconds * 1000, [&] {
        say(QStringLiteral("%1 ping responses, %2 reports from %3 nodes, %4 bad bytes")
                .arg(pings)
                .arg(reports)
                .arg(addresses.size())
                .arg(splitter.droppedBytes()));
        QCoreApplication::quit();
    });
    const int result = app.exec();
    udev_monitor_unref(monitor);
    udev_unref(context);
    return result;
}
