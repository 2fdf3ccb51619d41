#pragma once

#include "link/SerialLine.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal whose port side is reachable as portName() through a link
// in a private device directory; the test plays the dongle at the far end.
class PtyPair
{
public:
    PtyPair()
    {
        if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0)
            return;
        // No echo of what the test writes before the port takes over the line.
        termios tio{};
        ::tcgetattr(slaveFd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slaveFd, TCSANOW, &tio);
        const QString target = QString::fromLocal8Bit(::ttyname(slaveFd));
        linked = QFile::link(target, dir.filePath(portName()));
        SerialLine::setDeviceDirectory(dir.path());
    }
    ~PtyPair()
    {
        vanish();
        if (slaveFd >= 0)
            ::close(slaveFd);
        SerialLine::setDeviceDirectory(QStringLiteral("/dev"));
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    static QString portName() { return QStringLiteral("ttyTEST0"); }
    bool isValid() const { return linked && masterFd >= 0; }
    // The port's own side, for looking at its line settings.
    int slave() const { return slaveFd; }

    bool write(const QByteArray& bytes)
    {
        return ::write(masterFd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Collects what the port wrote until count bytes came or the time is up.
    QByteArray read(int count, int timeoutMs = 2000)
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd p{masterFd, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(masterFd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
        return got;
    }

    // The dongle is pulled: the port side sees a hang-up.
    void vanish()
    {
        if (masterFd >= 0)
            ::close(masterFd);
        masterFd = -1;
    }

private:
    QTemporaryDir dir;
    int masterFd = -1;
    int slaveFd = -1;
    bool linked = false;
};
