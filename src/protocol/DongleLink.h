#pragma once

#include "SensorReport.h"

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
    // frame taken off the reader's queue is.
    void handleFrame(const QByteArray& frame);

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

private slots:
    void handlePacket();
    void checkPing();

private:
    void sendPing();
    void handleDataIndication(const QByteArray& frame);

    ComPort* comPort = nullptr;
    QStringList ports;
    bool pingResponded = false;
    // Ping checks armed by openPort that have not run yet.
    int pendingPingChecks = 0;
};
