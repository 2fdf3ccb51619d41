/*
 * Provides a fake dongle from a pty pair and a set of umockdev device entries. The pty exists for
 * as long as the object does, while plug() and unplug() change only what udev lists, so frames can
 * be sent in either state. The constructor points SerialLine at the temporary directory, and the
 * destructor sets it back to /dev.
 */
#include "support/MockDongle.h"

#include "link/Frame.h"
#include "link/SerialLine.h"
#include "protocol/DongleCommands.h"

#include <QFile>
#include <pty.h>
#include <umockdev.h>
#include <unistd.h>

MockDongle::MockDongle() : testbed(umockdev_testbed_new())
{
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
        QFile::link(QFile::decodeName(name), devices.filePath(QLatin1String(portName)));
    SerialLine::setDeviceDirectory(devices.path());
}

MockDongle::~MockDongle()
{
    // Needs the testbed, so it comes before the reference is dropped.
    unplug();
    g_object_unref(testbed);
    SerialLine::setDeviceDirectory(QStringLiteral("/dev"));
    if (master >= 0)
        ::close(master);
    if (slave >= 0)
        ::close(slave);
}

void MockDongle::plug()
{
    // A second call would add the same devices again.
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

void MockDongle::unplug()
{
    if (!plugged)
        return;
    // The tty goes before its USB parent, the reverse of the order in which they were added.
    umockdev_testbed_remove_device(testbed, "/sys/devices/lsm-dongle/ttyACM0");
    umockdev_testbed_remove_device(testbed, "/sys/devices/lsm-dongle");
    plugged = false;
}

bool MockDongle::send(const QByteArray& frame)
{
    // A write that takes only part of the frame counts as a failure.
    return master >= 0 && ::write(master, frame.constData(), size_t(frame.size())) == frame.size();
}

bool MockDongle::answerPing()
{
    return send(Frame::encode(DongleCommands::high(DongleCommands::pingResponse),
                              DongleCommands::low(DongleCommands::pingResponse)));
}
