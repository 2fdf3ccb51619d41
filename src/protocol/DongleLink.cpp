/*
 * Turns bytes from the dongle into reports and signals, and pings the dongle after a port opens.
 * Bytes arrive either through the port's reader thread, whose cuts handlePacket collects, or
 * through feedBytes, which runs them through a scanner of its own. Both ways meet in handleCut,
 * which passes good frames to handleFrame and then emits frameCut for every cut, good or bad. Both
 * also count into the reader's one LinkHealth.
 */
#include "protocol/DongleLink.h"

#include "link/ComPort.h"
#include "link/Frame.h"
#include "protocol/DongleCommands.h"
#include "protocol/ProtocolLog.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {
constexpr int pingCheckMs = 1000;
} // namespace

DongleLink::DongleLink(QObject* parent) : QObject(parent)
{
    // Registered by type so that signals can carry these values through queued connections.
    qRegisterMetaType<SensorReport>();
    qRegisterMetaType<LineCut>();
    refreshPortList();
    comPort = new ComPort;
    connect(&comPort->reader(), &ComPortThread::packetReady, this, &DongleLink::handlePacket);

    feedScanner.reset();
    // Cuts from fed bytes take the time given to feedBytes, not the wall clock.
    feedScanner.setClock([this] { return feedTimeMs; });
    feedScanner.setCutSink(
        [this](LineCut::Status status, const quint8* bytes, int count, qint64 timeMs) {
            health().countCut(status, count);
            handleCut({timeMs, QByteArray(reinterpret_cast<const char*>(bytes), count), status});
        });
}

DongleLink::~DongleLink()
{
    // The port was created without a parent, so nothing else deletes it.
    delete comPort;
}

bool DongleLink::openPort(const QString& portName)
{
    const bool opened = comPort->open(portName, Frame::baudRate);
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
    // Each successful open arms one check, and checkPing takes it off again.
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
    // Both sides are signed, so a negative count would count as a failed write too.
    if (written < ping.size()) {
        const QString reason = tr("%1 of %2 bytes written").arg(written).arg(ping.size());
        qCDebug(lsmProtocol) << "ping not sent:" << reason;
        emit pingNotSent(reason);
        return;
    }
    qCDebug(lsmProtocol) << "ping sent";
}

LinkHealth& DongleLink::health()
{
    return comPort->reader().health();
}

void DongleLink::feedBytes(const QByteArray& bytes, qint64 nowMs)
{
    feedTimeMs = nowMs;
    qsizetype offset = 0;
    // Gives at most max bytes a call and 0 once all are used: ten bytes with max 4 go out as 4, 4,
    // 2, 0.
    const FrameScanner::Source source = [&](quint8* dst, int max) {
        const int count = int(std::min<qsizetype>(max, bytes.size() - offset));
        std::memcpy(dst, bytes.constData() + offset, size_t(count));
        offset += count;
        return count;
    };
    // Frames come out through the cut sink.
    feedScanner.readAll(source);
}

void DongleLink::resetFeed()
{
    feedScanner.reset();
}

void DongleLink::handlePacket()
{
    const QList<LineCut> cuts = comPort->reader().takeCuts();
    if (cuts.isEmpty()) {
        emit emptyPacket();
        return;
    }
    for (const LineCut& cut : cuts)
        handleCut(cut);
}

// Taken by value, because an unknown command changes the status of this copy before frameCut goes
// out. The signals for the frame's content come first.
void DongleLink::handleCut(LineCut cut)
{
    if (cut.status == LineCut::Ok) {
        // The decoder reads the frame without its start byte and FCS.
        const QByteArray frame = cut.bytes.mid(1, cut.bytes.size() - 2);
        if (!handleFrame(frame, cut.timeMs))
            cut.status = LineCut::Unknown;
    }
    emit frameCut(cut);
}

bool DongleLink::handleFrame(const QByteArray& frame)
{
    return handleFrame(frame, QDateTime::currentMSecsSinceEpoch());
}

bool DongleLink::handleFrame(const QByteArray& frame, qint64 timeMs)
{
    using namespace DongleCommands;
    if (frame.size() < dataOffset)
        return unknownFrame();
    // Without the casts a signed char of 0x87 would extend to a negative int and overwrite the
    // high byte; with them 0x46 and 0x87 give 0x4687.
    const int command = quint8(frame[commandOffset]) << 8 | quint8(frame[commandOffset + 1]);
    if (command == dataIndication)
        return handleDataIndication(frame, timeMs);
    if (command == pingResponse) {
        pingResponded = true;
        qCDebug(lsmProtocol) << "ping answered";
        emit pingReceived();
        return true;
    }
    qCDebug(lsmProtocol) << "unknown command" << Qt::hex << command;
    return unknownFrame();
}

// Always returns false, so that handlers can count, signal and reject in one return.
bool DongleLink::unknownFrame()
{
    health().countUnknown();
    emit unknownMessage();
    return false;
}

bool DongleLink::handleDataIndication(const QByteArray& frame, qint64 timeMs)
{
    using namespace DongleCommands;
    // Too short to hold temperature and voltage: reading on would take bytes
    // that are not there.
    if (frame.size() < dataOffset + dataIndicationLength)
        return unknownFrame();
    const int address = dataOffset + addressData;
    SensorReport report;
    // Low byte first: 0x34, 0x12 gives 0x1234.
    report.address = quint8(frame[address]) | quint8(frame[address + 1]) << 8;
    // The cast through qint8 keeps the sign: 0xF6 becomes -10, not 246.
    report.temperature = qint8(frame[dataOffset + temperatureData]);
    report.voltageTenths = qint8(frame[dataOffset + voltageData]);
    report.timeMs = timeMs;
    health().countReport();
    emit reportReceived(report);
    return true;
}

// Opens at 0 and 400 ms leave two checks pending: the one at 1000 ms lowers the count to 1 and
// returns, the one at 1400 ms reaches 0 and judges.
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
