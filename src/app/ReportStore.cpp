#include "ReportStore.h"

#include "DongleLink.h"
#include "NodeList.h"
#include "SensorReport.h"

void connectReports(const DongleLink& dongle, NodeList& list)
{
    QObject::connect(
        &dongle, &DongleLink::reportReceived, &list, [&list](const SensorReport& report) {
            list.applyReport(quint16(report.address), report.temperature, report.voltageTenths);
        });
}
