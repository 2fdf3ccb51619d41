#include "DongleLink.h"

#include "ComPort.h"
#include "DongleCommands.h"
#include "Frame.h"
#include "ProtocolLog.h"

#include <QDateTime>
#include <QTimer>

namespace {
constexpr int baudRate = 9600;
constexpr int pingCheckMs = 1000;
} // namespace

DongleLink::DongleLink(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<SensorReport>();
    refreshPortList();
    comPort = new ComPort;
    connect(&comPort->reader(), &ComPortThread::packetReady, this, &DongleLink::handlePacket);
}

DongleLink::~DongleLink()
{
    delete comPort;
}

bool DongleLink::openPort(const QString& portName)
{
    const bool opened = comPort->open(portName, baudRate);
    if (!opened || !comPort->startReader()) {
        const int code = opened ? 0 : comPort->openError();
        const QString reason =
            opened ? tr("the reader could not start") : comPort->openErrorString();
        qCDebug(lsmProtocol) << "open of" << portName << "failed:" << reason;
        emit openFailed(portName, code, reason);
        return false;
    }
    sendPing();
    // The warning box of a failed ping runs an event loop that may have handled
    // a response already; the check counts only what follows.
    pingResponded = false;
    ++pendingPingChecks;
    QTimer::singleShot(pingCheckMs, this, &DongleLink::checkPing);
    return true;
}

bool DongleLink::closePort()
{
    if (comPort->close())
        return true;
    const QString reason = tr("no port was open");
    qCDebug(lsmProtocol) << "close failed:" << reason;
    emit closeFailed(reason);
    return false;
}

bool DongleLink::refreshPortList()
{
    ports.clear();
    return ComPort::enumeratePorts(ports) == 1;
}

QStringList& DongleLink::portList()
{
    return ports;
}

void DongleLink::sendPing()
{
    pingResponded = false;
    const QByteArray ping = Frame::encode(DongleCommands::high(DongleCommands::pingRequest),
                                          DongleCommands::low(DongleCommands::pingRequest));
    const int written = comPort->write(ping.constData(), int(ping.size()));
    if (written < ping.size()) {
        const QString reason = tr("%1 of %2 bytes written").arg(written).arg(ping.size());
        qCDebug(lsmProtocol) << "ping not sent:" << reason;
        emit pingNotSent(reason);
        return;
    }
    qCDebug(lsmProtocol) << "ping sent";
}

void DongleLink::handlePacket()
{
    QByteArray frame;
    if (comPort->reader().takeFrame(frame) < 1) {
        emit emptyPacket();
        return;
    }
    handleFrame(frame);
}

void DongleLink::handleFrame(const QByteArray& frame)
{
    using namespace DongleCommands;
    if (frame.size() < dataOffset) {
        emit unknownMessage();
        return;
    }
    const int command = quint8(frame[commandOffset]) << 8 | quint8(frame[commandOffset + 1]);
    if (command == dataIndication) {
        handleDataIndication(frame);
    } else if (command == pingResponse) {
        pingResponded = true;
        qCDebug(lsmProtocol) << "ping answered";
        emit pingReceived();
    } else {
        qCDebug(lsmProtocol) << "unknown command" << Qt::hex << command;
        emit unknownMessage();
    }
}

void DongleLink::handleDataIndication(const QByteArray& frame)
{
    using namespace DongleCommands;
    // Too short to hold temperature and voltage: reading on would take bytes
    // that are not there.
    if (frame.size() < dataOffset + dataIndicationLength) {
        emit unknownMessage();
        return;
    }
    const int address = dataOffset + addressData;
    SensorReport report;
    report.address = quint8(frame[address]) | quint8(frame[address + 1]) << 8;
    report.temperature = qint8(frame[dataOffset + temperatureData]);
    report.voltageTenths = qint8(frame[dataOffset + voltageData]);
    report.timeMs = QDateTime::currentMSecsSinceEpoch();
    emit reportReceived(report);
}

void DongleLink::checkPing()
{
    // A check armed by an earlier open must not judge the ping of a newer one,
    // which has its own check still to come.
    if (--pendingPingChecks > 0)
        return;
    if (!pingResponded) {
        qCDebug(lsmProtocol) << "no answer to the ping";
        emit noPingResponse();
    }
}
