#pragma once

#include <QByteArray>
#include <cstdint>

// Wire form of a dongle frame: FE, LEN, CMD0, CMD1, DATA (LEN bytes), FCS,
// where FCS is the XOR of LEN, CMD0, CMD1 and every DATA byte.
namespace Frame {
constexpr quint8 startByte = 0xFE;
constexpr int overhead = 5;

// XOR of the given bytes; a span from LEN through FCS of a good frame gives 0.
quint8 xorOf(const quint8* bytes, int count);

// Builds the whole wire frame for a command and its data (at most 255 bytes).
QByteArray encode(quint8 cmd0, quint8 cmd1, const QByteArray& data = QByteArray());
} // namespace Frame
