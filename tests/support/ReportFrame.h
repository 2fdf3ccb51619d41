#pragma once

#include "link/Frame.h"
#include "protocol/DongleCommands.h"

#include <QByteArray>

// A node's report as the dongle sends it, start byte through FCS.
inline QByteArray reportFrame(quint16 address, qint8 temperature, qint8 voltageTenths)
{
    using namespace DongleCommands;
    QByteArray data(dataIndicationLength, '\0');
    data[addressData] = char(address & 0xFF);
    data[addressData + 1] = char(address >> 8);
    data[temperatureData] = char(temperature);
    data[voltageData] = char(voltageTenths);
    return Frame::encode(high(dataIndication), low(dataIndication), data);
}
