/*
 * Wraps the reader thread that owns the port. The order is open(), startReader(), then close(),
 * which ends the thread before the port may be opened again; enumeratePorts() stands apart and
 * needs no open port.
 */
#include "link/ComPort.h"

#include "link/LinkLog.h"
#include "link/PortEntry.h"

#include <QSerialPortInfo>
#include <algorithm>

namespace {
constexpr int readChunk = 255;
}

ComPort::ComPort() : QObject(nullptr) {}

ComPort::~ComPort() = default;

bool ComPort::open(const QString& portName, int baudRate)
{
    if (!portReader.openPort(portName, baudRate, readChunk)) {
        qCDebug(lsmLink) << "cannot open" << portName << "-" << openErrorString();
        return false;
    }
    qCDebug(lsmLink) << "opened" << portName << "at" << baudRate << "baud";
    return true;
}

bool ComPort::startReader()
{
    if (!portReader.isPortOpen())
        return false;
    // A close() without an open port leaves a stop request behind.
    portReader.clearStopRequest();
    // Started only after the clearing: with a stop request still set, run() would skip its loop
    // and close the port at once.
    portReader.start();
    qCDebug(lsmLink) << "reader started";
    return true;
}

int ComPort::write(const char* bytes, int count)
{
    return portReader.write(bytes, count);
}

bool ComPort::close()
{
    portReader.requestStop();
    if (!portReader.isPortOpen()) {
        qCDebug(lsmLink) << "close: no port open";
        return false;
    }
    portReader.requestStop();
    // run() closes the port as its last step, so the test below is reliable only once the thread
    // has ended. For a thread never started, wait() returns at once.
    portReader.wait();
    // A port opened but never read from is still open here.
    if (portReader.isPortOpen())
        portReader.closePort();
    qCDebug(lsmLink) << "port closed";
    return true;
}

int ComPort::enumeratePorts(QStringList& ports)
{
    QList<QSerialPortInfo> found = QSerialPortInfo::availablePorts();
    // Natural order puts COM3 before COM10, which plain text order would not.
    std::sort(found.begin(), found.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return naturalLess(a.portName(), b.portName());
    });
    for (const QSerialPortInfo& info : found)
        ports.append(portEntry(info.description(), info.portName()));
    return 1;
}
