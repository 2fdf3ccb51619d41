#pragma once

#include "link/ComPortThread.h"

#include <QObject>
#include <QStringList>

// The dongle's serial port: opens it, runs its reader and writes to it.
class ComPort : public QObject
{
    Q_OBJECT

public:
    ComPort();
    ~ComPort() override;

    bool open(const QString& portName, int baudRate);
    // Why the last open failed: errno and its text.
    int openError() const { return portReader.openError(); }
    QString openErrorString() const { return portReader.openErrorString(); }
    bool startReader();
    int write(const char* bytes, int count);
    // Stops the reader and waits for it; false when no port was open.
    bool close();

    // The message layer takes the cuts from here and listens to packetReady().
    ComPortThread& reader() { return portReader; }

    // Appends one entry per serial port, "description (name)", in natural
    // order of the names. Returns 1 on success, 0 on failure.
    static int enumeratePorts(QStringList& ports);

private:
    ComPortThread portReader;
};
