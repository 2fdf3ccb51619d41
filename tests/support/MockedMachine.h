#pragma once

#include "Testbed.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One USB serial device plugged into the mocked machine. The test plays the
// device on the far end of its tty: it reads what the monitor wrote and
// writes what the device would send.
class PluggedDevice
{
public:
    ~PluggedDevice();
    PluggedDevice(const PluggedDevice&) = delete;
    PluggedDevice& operator=(const PluggedDevice&) = delete;

    QString portName() const { return ttyName; }
    // The port chooser's entry for the device.
    QString entry() const;
    bool isPluggedIn() const { return fd >= 0; }
    // The file that the device's node leads to inside the testbed (its mode
    // is the node's).
    QString nodeFile() const;

    bool send(const QByteArray& bytes);
    bool answerPing();
    bool report(quint16 address, qint8 temperature, qint8 voltageTenths);

    // Everything the monitor wrote to the device since it was plugged in.
    QByteArray written();
    int pingRequests();
    // How often the device's node was opened since it was plugged in, and
    // whether it is open now.
    int opens();
    bool isHeldOpen();

private:
    friend class MockedMachine;
    PluggedDevice() = default;
    void readWatch();

    QString ttyName;
    QString description;
    QStringList sysPaths; // parents first
    int fd = -1;          // the testbed's pty end; the testbed owns it
    int watchFd = -1;     // inotify, ours
    QByteArray received;
    int openCount = 0;
    int closeCount = 0;
};

// A machine mocked by a umockdev testbed (the process must run under
// umockdev-wrapper): udev lists what is plugged in and announces each plug
// and unplug with uevents, as for real USB serial devices.
class MockedMachine
{
public:
    enum Kind { Dongle, SerialAdapter };

    static bool isMocked() { return Testbed::hasPreload(); }

    MockedMachine() = default;
    ~MockedMachine();
    MockedMachine(const MockedMachine&) = delete;
    MockedMachine& operator=(const MockedMachine&) = delete;

    // Plugs a device into the next free USB port under the next free tty
    // name: the testbed cannot take a node name twice, so a replugged dongle
    // comes back as ttyACM1. Null on failure, with error() telling why.
    PluggedDevice* plug(Kind kind);
    void unplug(PluggedDevice* device);
    QString error() const { return lastError; }

private:
    Testbed testbed;
    std::vector<std::unique_ptr<PluggedDevice>> devices;
    int usbPorts = 0;
    int acmPorts = 0;
    int usbSerialPorts = 0;
    QString lastError;
};
