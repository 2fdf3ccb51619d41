#include "IoHandler.h"

#include "ComPort.h"
#include "Frame.h"
#include "MessageBox.h"
#include "NodeList.h"

#include <QTimer>
#include <QWidget>

namespace {
constexpr int baudRate = 9600;
constexpr int pingCheckMs = 1000;

constexpr quint8 pingRequest[2] = {0x21, 0x01};
constexpr int pingResponse = 0x6101;
constexpr int dataIndication = 0x4687;

// A data indication carries the address in DATA 0-1, temperature in DATA 6
// and voltage in DATA 7; frame offsets are DATA offsets + 3.
constexpr int dataIndicationMinData = 8;
constexpr int headerSize = 3;
} // namespace

IoHandler::IoHandler(QWidget* mainWindow) : QObject(nullptr), mainWindow(mainWindow)
{
    refreshPortList();
    comPort = new ComPort;
    connect(&comPort->reader(), &ComPortThread::packetReady, this, &IoHandler::handlePacket);
    if (mainWindow) {
        connect(this, SIGNAL(dataReceived()), mainWindow, SLOT(dataReceived()));
        connect(this, SIGNAL(pingReceived()), mainWindow, SLOT(pingReceived()));
        connect(this, SIGNAL(noPingResponse()), mainWindow, SLOT(noPingResponse()));
    }
}

IoHandler::~IoHandler()
{
    delete comPort;
}

void IoHandler::setNodeList(NodeList* nodes)
{
    nodeList = nodes;
}

bool IoHandler::openPort(const QString& portName)
{
    if (!comPort->open(portName, baudRate))
        return false;
    if (!comPort->startReader())
        return false;
    sendPing();
    // The warning box of sendPing runs an event loop that may have handled a
    // response already; the check counts only what follows.
    pingResponded = false;
    ++pendingPingChecks;
    QTimer::singleShot(pingCheckMs, this, &IoHandler::checkPing);
    return true;
}

bool IoHandler::closePort()
{
    return comPort->close();
}

bool IoHandler::refreshPortList()
{
    ports.clear();
    return ComPort::enumeratePorts(ports) == 1;
}

QStringList& IoHandler::portList()
{
    return ports;
}

void IoHandler::sendPing()
{
    pingResponded = false;
    const QByteArray ping = Frame::encode(pingRequest[0], pingRequest[1]);
    if (comPort->write(ping.constData(), int(ping.size())) < ping.size()) {
        MessageBox::warning(mainWindow, tr("Ping"),
                            tr("Not able to send Ping\nCheck that dongle is connected."));
    }
}

void IoHandler::handlePacket()
{
    QByteArray frame;
    if (comPort->reader().takeFrame(frame) < 1) {
        emit emptyPacket();
        return;
    }
    handleFrame(frame);
}

void IoHandler::handleFrame(const QByteArray& frame)
{
    if (frame.size() < headerSize) {
        emit unknownMessage();
        return;
    }
    const int command = quint8(frame[1]) << 8 | quint8(frame[2]);
    if (command == dataIndication) {
        handleDataIndication(frame);
    } else if (command == pingResponse) {
        pingResponded = true;
        emit pingReceived();
    } else {
        emit unknownMessage();
    }
}

void IoHandler::handleDataIndication(const QByteArray& frame)
{
    // Too short to hold temperature and voltage: reading on would take bytes
    // that are not there.
    if (frame.size() < headerSize + dataIndicationMinData) {
        emit unknownMessage();
        return;
    }
    const auto address = quint16(quint8(frame[3]) | quint8(frame[4]) << 8);
    if (nodeList)
        nodeList->applyReport(address, qint8(frame[9]), qint8(frame[10]));
    emit dataReceived();
}

void IoHandler::checkPing()
{
    // A check armed by an earlier open must not judge the ping of a newer one,
    // which has its own check still to come.
    if (--pendingPingChecks > 0)
        return;
    if (!pingResponded)
        emit noPingResponse();
}
