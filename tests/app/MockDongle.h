#pragma once

// umockdev brings in GLib, whose headers use the word "signals"; they must come
// before any Qt header defines it as a keyword.
#include <umockdev.h>

#include "Frame.h"
#include "SerialLine.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <pty.h>
#include <unistd.h>

// The dongle as the program sees it: inside a umockdev test bed (the test must
// run under umockdev-wrapper) udev lists its port with the dongle's description
// while it is plugged in, and the port's name leads to a pty whose far end the
// test holds, so that it can answer like the dongle. The line is a plain pty
// rather than umockdev's, which refuses the exclusive-use ioctls of the port.
class MockDongle
{
public:
    static constexpr const char* portName = "ttyACM0";
    static constexpr const char* entry = "Quillon Application UART (ttyACM0)";

    MockDongle() : testbed(umockdev_testbed_new())
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            QFile::link(QFile::decodeName(name), devices.filePath(QLatin1String(portName)));
        }
        SerialLine::setDeviceDirectory(devices.path());
    }
    ~MockDongle()
    {
        unplug();
        g_object_unref(testbed);
        SerialLine::setDeviceDirectory(QStringLiteral("/dev"));
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    MockDongle(const MockDongle&) = delete;
    MockDongle& operator=(const MockDongle&) = delete;

    void plug()
    {
        if (plugged)
            return;
        plugged = umockdev_testbed_add_from_string(testbed,
                                                   "P: /devices/lsm-dongle\n"
                                                   "E: SUBSYSTEM=usb\n"
                                                   "E: ID_MODEL=Quillon_Application_UART\n"
                                                   "A: idVendor=1d50\n"
                                                   "A: idProduct=6099\n"
                                                   "\n"
                                                   "P: /devices/lsm-dongle/ttyACM0\n"
                                                   "E: DEVNAME=/dev/ttyACM0\n"
                                                   "E: SUBSYSTEM=tty\n"
                                                   "E: ID_MODEL=Quillon_Application_UART\n"
                                                   "A: dev=166:0\n",
                                                   nullptr);
    }

    void unplug()
    {
        if (!plugged)
            return;
        umockdev_testbed_remove_device(testbed, "/sys/devices/lsm-dongle/ttyACM0");
        umockdev_testbed_remove_device(testbed, "/sys/devices/lsm-dongle");
        plugged = false;
    }

    // Sends a frame from the dongle's side of the line.
    bool send(const QByteArray& frame)
    {
        return master >= 0 &&
               ::write(master, frame.constData(), size_t(frame.size())) == frame.size();
    }
    bool answerPing() { return send(Frame::encode(0x61, 0x01)); }

private:
    UMockdevTestbed* testbed;
    QTemporaryDir devices;
    int master = -1;
    int slave = -1;
    bool plugged = false;
};
