#pragma once

#include "link/FrameScanner.h"
#include "link/LineCut.h"
#include "link/LinkHealth.h"
#include "protocol/SensorReport.h"

#include <QObject>
#include <QStringList>

class ComPort;

// The dongle as the rest of the program sees it, one layer above the port:
// opens and closes the port, supervises the ping sent on opening and decodes
// the frames. It reports only through its signals; what is shown is up to the
// receiver.
class DongleLink : public QObject
{
    Q_OBJECT

public:
    explicit DongleLink(QObject* parent = nullptr);
    ~DongleLink() override;

    // False (after openFailed) when the port cannot be opened or read.
    bool openPort(const QString& portName);
    // False (after closeFailed) when no port was open.
    bool closePort();
    bool refreshPortList();
    QStringList& portList();

    // Dispatches one good frame (LEN, CMD0, CMD1, DATA) by its command, as a
    // frame taken off the reader's queue is; a report carries timeMs. False
    // when the command is not one the program reads. Without a time, the frame
    // counts as cut now.
    bool handleFrame(const QByteArray& frame, qint64 timeMs);
    bool handleFrame(const QByteArray& frame);

    // Bytes from the line that came some other way than the port (a recorded
    // session, a remote dongle), all of them there by nowMs. They go through a
    // scanner of their own and are dispatched as the port's are. An empty feed
    // with a later time lets that scanner give up a frame that never ended.
    void feedBytes(const QByteArray& bytes, qint64 nowMs);
    // Forgets a fed frame begun but not ended, as when a replay starts over.
    void resetFeed();

    // Counts of both the port's reader and fed bytes.
    LinkHealth& health();

signals:
    void reportReceived(const SensorReport& report);
    void pingReceived();
    void unknownMessage();
    void emptyPacket();
    void noPingResponse();
    // errorCode is errno; reason is its text, for the log.
    void openFailed(const QString& portName, int errorCode, const QString& reason);
    void closeFailed(const QString& reason);
    void pingNotSent(const QString& reason);
    // Every cut of the line, in order, after its frame was dispatched; status
    // is Ok, BadFcs, Unknown or Dropped.
    void frameCut(const LineCut& cut);

private slots:
    void handlePacket();
    void checkPing();

private:
    void sendPing();
    bool handleDataIndication(const QByteArray& frame, qint64 timeMs);
    bool unknownFrame();
    void handleCut(LineCut cut);

    ComPort* comPort = nullptr;
    QStringList ports;
    bool pingResponded = false;
    // Ping checks armed by openPort that have not run yet.
    int pendingPingChecks = 0;
    FrameScanner feedScanner;
    qint64 feedTimeMs = 0;
};
