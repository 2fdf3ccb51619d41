#pragma once

#include <QMetaType>
#include <QtGlobal>

// One sensor node's report as the dongle passes it on.
struct SensorReport
{
    int address = 0;
    int temperature = 0;   // whole degrees Celsius
    int voltageTenths = 0; // supply voltage in tenths of a volt
    qint64 timeMs = 0;     // when it came off the line, ms since the Unix epoch
};
Q_DECLARE_METATYPE(SensorReport)
