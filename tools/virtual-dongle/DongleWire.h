#pragma once

#include "protocol/DongleCommands.h"

#include <QByteArray>
#include <QList>

// What the dongle puts on the line and reads from it.
namespace DongleWire {
constexpr quint16 pingRequestCommand = DongleCommands::pingRequest;
constexpr quint16 pingResponseCommand = DongleCommands::pingResponse;
constexpr quint16 dataIndicationCommand = DongleCommands::dataIndication;
constexpr int dataIndicationLength = DongleCommands::dataIndicationLength;

QByteArray pingRequest();
QByteArray pingResponse();

// One node's report as the sink passes it on: address little-endian in DATA
// bytes 0-1, temperature in byte 6 and voltage tenths in byte 7 (both signed).
// Bytes 2-5 carry nothing; `extra` is appended after byte 7.
QByteArray dataIndication(quint16 address, qint8 temperature, qint8 voltageTenths,
                          const QByteArray& extra = QByteArray());

// Flips one bit of a byte between CMD0 and FCS so that the frame's check fails
// while its length stays, and never leaves a start byte behind: a reader that
// drops the bad frame then resumes cleanly at the next one. `choice` picks the
// byte and bit. Returns false (frame untouched) when the frame holds a start
// byte past its first, since a reader could then find a false frame inside it.
bool corrupt(QByteArray& frame, quint32 choice);

// Cuts a byte stream into good frames, each returned as LEN, CMD0, CMD1, DATA
// (start byte and FCS stripped). Like the monitor's reader, a bad frame only
// costs its start byte and the scan resumes one byte later.
class FrameSplitter
{
public:
    QList<QByteArray> feed(const QByteArray& bytes);
    int droppedBytes() const { return dropped; }

    // Command of a frame as returned by feed().
    static quint16 command(const QByteArray& frame);

private:
    QByteArray pending;
    int dropped = 0;
};
} // namespace DongleWire
