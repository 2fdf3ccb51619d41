#pragma once

#include <QString>

// A serial device opened for our exclusive use, in raw mode at a fixed speed,
// 8N1, without flow control. Reads and writes are bounded in time so that the
// reader loop neither hangs on a quiet line nor spins on a dead one.
class SerialLine
{
public:
    static constexpr int readTotalMs = 200;
    static constexpr int readIntervalMs = 100;
    static constexpr int writeTotalMs = 200;

    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // A device name such as ttyACM0: letters, digits, '_', '-' and '.' only,
    // so that a name can never reach outside the device directory.
    static bool isValidName(const QString& name);

    // Where device names are looked up, /dev unless a test points it at its
    // own links to pseudo-terminals. Set it before any port is opened.
    static void setDeviceDirectory(const QString& dir);
    static QString deviceDirectory();

    bool open(const QString& name, int baudRate);
    // Why the last open failed, as errno and its text; 0 and empty after a
    // good open.
    int lastError() const { return error; }
    QString errorString() const;
    bool close();
    bool isOpen() const { return fd >= 0; }

    // Returns what came within readTotalMs, or readIntervalMs after the last
    // byte, or as soon as max bytes came. A failed read returns 0 no sooner
    // than a time-out would.
    int read(quint8* dst, int max);
    // Returns the number of bytes written; gives up after writeTotalMs.
    int write(const char* bytes, int count);

private:
    bool fail(int code);

    int fd = -1;
    int error = 0;
};
