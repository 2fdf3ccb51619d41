#pragma once

#include <QObject>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Watches udev for serial and USB devices being added or removed and reports
// each such event with devicesChanged(). Runs on the thread that creates it.
class DeviceMonitor : public QObject
{
    Q_OBJECT

public:
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;

    // False when udev could not be reached; the monitor then stays silent.
    bool isActive() const { return notifier != nullptr; }

signals:
    void devicesChanged();

private:
    void readEvents();

    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    QSocketNotifier* notifier = nullptr;
};
