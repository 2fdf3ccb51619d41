#pragma once

#include <QtGlobal>

// The dongle's commands and the layout of a frame as the reader hands it
// over: LEN, CMD0, CMD1, then LEN data bytes (start byte and FCS stripped).
// The program and the virtual dongle both read them from here.
namespace DongleCommands {
constexpr quint16 pingRequest = 0x2101;
constexpr quint16 pingResponse = 0x6101;
constexpr quint16 dataIndication = 0x4687;

constexpr quint8 high(quint16 command)
{
    return quint8(command >> 8);
}
constexpr quint8 low(quint16 command)
{
    return quint8(command & 0xFF);
}

// Offsets into a frame.
constexpr int lengthOffset = 0;
constexpr int commandOffset = 1; // CMD0, the high byte; CMD1 follows
constexpr int dataOffset = 3;    // LEN, CMD0 and CMD1 come first

// A data indication's DATA: address little-endian in bytes 0-1, then after
// four unused bytes the temperature (whole degrees Celsius) and the voltage in
// tenths, both signed.
constexpr int addressData = 0;
constexpr int temperatureData = 6;
constexpr int voltageData = 7;
constexpr int dataIndicationLength = 8;
} // namespace DongleCommands
