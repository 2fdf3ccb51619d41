#pragma once

#include <QByteArray>
#include <QString>

typedef struct _UMockdevTestbed UMockdevTestbed;

// Thin wrapper on a umockdev testbed, so that GLib's headers stay in one file.
class Testbed
{
public:
    // The umockdev preload library is loaded in this process.
    static bool hasPreload();

    Testbed();
    ~Testbed();
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    // Adds the devices of a description (umockdev-record's format) and
    // announces each with an "add" uevent.
    bool addDevices(const QByteArray& description, QString* error);
    // The testbed answers ioctls on its device nodes itself and refuses the
    // ones it does not know (TIOCEXCL, the modem lines); this lets the tty's
    // ioctls reach the pty instead, as on a real serial port.
    bool passIoctlsThrough(const QString& devNode, QString* error);
    void uevent(const QString& sysPath, const char* action);
    void removeDevice(const QString& sysPath);
    // Our end of a terminal device's pty; the testbed keeps ownership.
    int deviceFd(const QString& devNode);

private:
    UMockdevTestbed* bed = nullptr;
};
