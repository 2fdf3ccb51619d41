#pragma once

#include "DongleWire.h"
#include "SimulatedNetwork.h"

#include <QObject>
#include <QTimer>
#include <functional>

// The dongle's side of the serial line: answers each ping request with a ping
// response and passes on the reports of the simulated network as they fall
// due. Time comes from an injectable clock, so tests can run it faster than
// real time; by default it is the time since construction.
class DongleEmulator : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;

    struct Stats
    {
        int pingsAnswered = 0;
        int reportsSent = 0;
        int corruptedSent = 0;
        int otherRequests = 0;
    };

    explicit DongleEmulator(const NetworkOptions& options, Clock clock = Clock(),
                            QObject* parent = nullptr);

    // Bytes that the monitor wrote to the dongle.
    void receive(const QByteArray& bytes);

    // Sends every report due by the clock's time. While unplugged, due reports
    // are dropped, as a network whose sink has no PC to talk to would lose them.
    void pump();

    // Pumps every `tickMs` on a timer.
    void start(int tickMs = 50);
    void stop();

    void setPluggedIn(bool plugged) { pluggedIn = plugged; }
    bool isPluggedIn() const { return pluggedIn; }

    const SimulatedNetwork& network() const { return net; }
    const Stats& stats() const { return counts; }

signals:
    void transmit(const QByteArray& bytes);
    void pingAnswered();

private:
    SimulatedNetwork net;
    Clock clock;
    QTimer timer;
    DongleWire::FrameSplitter splitter;
    Stats counts;
    bool pluggedIn = true;
};
