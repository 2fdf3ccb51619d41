#pragma once

#include <QObject>
#include <QStringList>

class ComPort;
class NodeList;
class QWidget;

// Message layer between the dongle link and the rest of the program.
class IoHandler : public QObject
{
    Q_OBJECT

public:
    explicit IoHandler(QWidget* mainWindow);
    ~IoHandler() override;

    // The list that data indications are merged into; none, until one is handed over.
    void setNodeList(NodeList* nodes);

    bool openPort(const QString& portName);
    bool closePort();
    bool refreshPortList();
    QStringList& portList();

    // Dispatches one good frame (LEN, CMD0, CMD1, DATA) by its command, as a
    // frame taken off the reader's queue is.
    void handleFrame(const QByteArray& frame);

signals:
    void dataReceived();
    void pingReceived();
    void unknownMessage();
    void emptyPacket();
    void noPingResponse();

private slots:
    void handlePacket();
    void checkPing();

private:
    void sendPing();
    void handleDataIndication(const QByteArray& frame);

    ComPort* comPort = nullptr;
    QWidget* mainWindow = nullptr;
    QStringList ports;
    NodeList* nodeList = nullptr;
    bool pingResponded = false;
    // Ping checks armed by openPort that have not run yet.
    int pendingPingChecks = 0;
};
