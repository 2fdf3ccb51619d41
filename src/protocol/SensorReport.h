#pragma once

#include <QMetaType>

// One sensor node's report as the dongle passes it on.
struct SensorReport
{
    int address = 0;
    int temperature = 0;   // whole degrees Celsius
    int voltageTenths = 0; // supply voltage in tenths of a volt
};
Q_DECLARE_METATYPE(SensorReport)
