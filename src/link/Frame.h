#pragma once

#include <QByteArray>
#include <cstdint>

// Wire form of a dongle frame: FE, LEN, CMD0, CMD1, DATA (LEN bytes), FCS,
// where FCS is the XOR of LEN, CMD0, CMD1 and every DATA byte.
namespace Frame {
constexpr quint8 startByte = 0xFE;
constexpr int overhead = 5;

// The dongle's line: 9600 baud, and a start and a stop bit around each byte.
constexpr int baudRate = 9600;
constexpr int bitsPerByte = 10;

// The least time the line needs to carry the given number of bytes, in ms.
constexpr qint64 lineMs(int bytes)
{
    return (qint64(bytes) * bitsPerByte * 1000 + baudRate - 1) / baudRate;
}

// XOR of the given bytes; a span from LEN through FCS of a good frame gives 0.
quint8 xorOf(const quint8* bytes, int count);

// Builds the whole wire frame for a command and its data (at most 255 bytes).
QByteArray encode(quint8 cmd0, quint8 cmd1, const QByteArray& data = QByteArray());
} // namespace Frame
