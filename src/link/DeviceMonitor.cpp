/*
 * Turns udev netlink events into a Qt signal. The constructor opens a monitor and hands its
 * descriptor to a socket notifier, whose activation runs readEvents() from the event loop. Setup
 * stops at the first step that fails, leaving notifier null, and the destructor releases whatever
 * had been made by then.
 */
#include "link/DeviceMonitor.h"

#include <QSocketNotifier>
#include <cstring>
#include <libudev.h>

DeviceMonitor::DeviceMonitor(QObject* parent) : QObject(parent)
{
    context = udev_new();
    if (!context)
        return;
    monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        return;
    }
    const int fd = udev_monitor_get_fd(monitor);
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &DeviceMonitor::readEvents);
}

DeviceMonitor::~DeviceMonitor()
{
    // Goes before the monitor, whose release closes the descriptor the notifier watches.
    delete notifier;
    if (monitor)
        udev_monitor_unref(monitor);
    if (context)
        udev_unref(context);
}

void DeviceMonitor::readEvents()
{
    // Drain everything that is queued; one report per add or remove.
    while (udev_device* device = udev_monitor_receive_device(monitor)) {
        const char* action = udev_device_get_action(device);
        const bool relevant =
            action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
        // action points into the device, so it has to be compared before this.
        udev_device_unref(device);
        if (relevant)
            emit devicesChanged();
    }
}
