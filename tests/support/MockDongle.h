#pragma once

#include <QByteArray>
#include <QTemporaryDir>

struct _UMockdevTestbed;

// The dongle as the program sees it: inside a umockdev test bed (the test must
// run under umockdev-wrapper) udev lists its port with the dongle's description
// while it is plugged in, and the port's name leads to a pty whose far end the
// test holds, so that it can answer like the dongle. The line is a plain pty
// rather than umockdev's, which refuses the exclusive-use ioctls of the port.
class MockDongle
{
public:
    static constexpr const char* portName = "ttyACM0";
    static constexpr const char* entry = "Quillon Application UART (ttyACM0)";

    MockDongle();
    ~MockDongle();
    MockDongle(const MockDongle&) = delete;
    MockDongle& operator=(const MockDongle&) = delete;

    void plug();
    void unplug();

    // Sends a frame from the dongle's side of the line.
    bool send(const QByteArray& frame);
    bool answerPing();

private:
    _UMockdevTestbed* testbed;
    QTemporaryDir devices;
    int master = -1;
    int slave = -1;
    bool plugged = false;
};
